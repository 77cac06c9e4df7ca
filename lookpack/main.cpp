// lookpack: builds one look file from up to three .cube LUTs given on the command line.
#define CXXOPTS_VECTOR_DELIMITER '\0'
#include <cxxopts.hpp>

#include "ColorSpaceListing.h"
#include "LookAssembly.h"
#include "LutArguments.h"
#include "Result.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "1.0.0";

// Asking as<> for an option that was not given and has no default throws, hence the count first.
// One occurrence gives one entry, because the delimiter defined ahead of the cxxopts include keeps
// a path with commas in one piece.
std::vector<std::string> listOrEmpty(const cxxopts::ParseResult& result, const char* name) {
    return result.count(name) ? result[name].as<std::vector<std::string>>() : std::vector<std::string>();
}

// Help, version and the color space list return before the LUT checks, so they work without any
// --lut. Failures leave as exceptions for main to print.
int run(int argc, char** argv) {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    cxxopts::Options options(program, "ZORV Look File Builder");
    options.custom_help("[OPTION...]");
    options.positional_help("<output>").show_positional_help();
    options.set_width(120);
    options.set_tab_expansion(false);
    // The option table is also the order of the help listing.
    options.add_options()(
        "l,lut",
        "Path to one or more (up to three) cube lut file(s). Each must be accompanied by a corresponding "
        "color-space argument.\nThey may be accompanied by optional Design Data and/or Design "
        "Key.\nDepending "
        "on the number of luts and their target namespaces, a matching Zorv Look File Format is selected.",
        cxxopts::value<std::vector<std::string>>(),
        "")("c,color-space", "Target Color Space of the corresponding cube lut file(s).",
            cxxopts::value<std::vector<std::string>>(),
            "")("d,design-data", "Path to a (.zip) file containing the corresponding design data.",
                cxxopts::value<std::vector<std::string>>(),
                "")("k,design-key", "The design key string of the corresponding design data.",
                    cxxopts::value<std::vector<std::string>>(), "")(
        "n,look-note", "An optional description for the Look.", cxxopts::value<std::string>(), "")(
        "o,output",
        "The name of the output Zorv Look file. If no file extension is provided, the matching one will be "
        "appended automatically (.xlk, .klk4 or .klk4c).\nIf an extension is provided, is must be in "
        "accordance "
        "with the Luts provided, otherwise the command fails.",
        cxxopts::value<std::string>()->default_value("lookFile"),
        "")("q,quiet", "Don't print any messages on console, except errors.",
            cxxopts::value<bool>()->default_value("false"),
            "")("s,list-color-spaces", "List valid color spaces and exits.")(
        "v,version", "Prints the version number and exits.")("h,help",
                                                             "Print this help information and exits.");
    // Lets the output name be given as a bare word as well as behind -o.
    options.parse_positional("output");

    const cxxopts::ParseResult result = options.parse(argc, argv);
    if (argc == 1 || result.count("help")) {
        std::cout
            << options.help() << "\nExample usage:\n"
            << program
            << " -l lut_file_CMT.cube -c GMX4/D65/Kurv4 -l lut_file_SDR.cube -c Rec.709/D65/BT.1886 -d "
               "data_file_SDR.zip -l lut_file_HDR.cube -c Rec.2020/D65/PQ -d data_file_HDR.zip -n \"Look "
               "with CMT, SDR and HDR\" -o MyLookFile\n";
        return 0;
    }
    if (result.count("version")) {
        std::cout << program << " Version: " << kVersion;
        return 0;
    }
    if (result.count("list-color-spaces")) {
        Lookpack::listColorSpaces(std::cout);
        return 0;
    }
    // The option has a default, so reading it works when -q is absent. It has to be stored before
    // buildLookFile runs.
    Lookpack::gQuiet = result["quiet"].as<bool>();

    // Counts occurrences of --lut, which is also the number of entries in lutPaths below.
    const std::size_t luts = result.count("lut");
    if (luts == 0)
        throw std::runtime_error("No luts provided");
    if (luts > 3)
        throw std::runtime_error("Maximum of 3 Luts allowed");
    std::vector<std::string> designData = listOrEmpty(result, "design-data");
    std::vector<std::string> designKeys = listOrEmpty(result, "design-key");
    // Afterwards entry i of both design lists belongs to LUT i, with an empty text where none was
    // given. The color spaces need no padding: the same scan refuses a LUT that has none or more
    // than one, so their order already follows the LUTs.
    Lookpack::adjustVectors(argc, argv, designData, designKeys);
    const std::vector<std::string> lutPaths = listOrEmpty(result, "lut");
    const std::vector<std::string> colorSpaces = listOrEmpty(result, "color-space");
    const std::string lookNote =
        result.count("look-note") ? result["look-note"].as<std::string>() : std::string();

    // The design keys go before the design data here, the reverse of adjustVectors. Both are
    // string lists, so a swap would compile without a message.
    Lookpack::buildLookFile(lutPaths, colorSpaces, designKeys, designData, lookNote,
                            result["output"].as<std::string>());
    return 0;
}

} // namespace

// Turns the outcome into the exit status: 0 from run, or 1 after one "Error: " line on standard
// error. Unknown options and missing values reported by cxxopts arrive here as std::exception too.
int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) the write fails with EFBIG and is reported as on a full disk, its
    // staging removed, instead of the program being ended by SIGXFSZ with the staging left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const QorLib::ErrorValue& error) {
        // ErrorValue gives its text through msg() instead of what(), so it has a handler of its
        // own ahead of the general one.
        std::cerr << "Error: " << error.msg();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what();
    }
    // Reached after a handler has printed; a normal run has already returned from inside the try
    // block.
    return 1;
}
