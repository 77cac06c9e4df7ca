// qor-cmd: verify, export, copy, trim, recover and process camera clips from the command line or a
// job file.
#include "Input/ReadFile.h"
#include "Metadata/EnumText.h"
#include "Output/TifWriter.h"
#include "QorCmd/CliSchema.h"
#include "QorCmd/ClipRun.h"
#include "QorCmd/Interruption.h"
#include "QorCmd/Job.h"
#include "QorCmd/ListTargetColorSpaces.h"
#include "QorCmd/Logger.h"
#include "QorCmd/OptionTable.h"
#include "QorCmd/Processor.h"
#include "QorCmd/ValidateJson.h"
#include "QorLib.h"
#include "QorLibVersion.h"
#include "Result.h"
#include "ScopeGuard.h"
#include "Transform/ImageSdkRenderer.h"
#include "Json/JsonUtils.h"

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* VERB_INFO = "info";
constexpr const char* VERB_WARNING = "warning";
constexpr const char* VERB_ERROR = "error";
constexpr const char* VERB_QUIET = "quiet";

std::optional<QorLib::LogLevel> levelOf(const std::string& verbosity) {
    if (verbosity == VERB_INFO)
        return QorLib::LogLevel::Info;
    if (verbosity == VERB_WARNING)
        return QorLib::LogLevel::Warning;
    if (verbosity == VERB_ERROR)
        return QorLib::LogLevel::Error;
    if (verbosity == VERB_QUIET)
        return QorLib::LogLevel::Debug;
    return std::nullopt;
}

void startLogging(const std::string& logPath, QorLib::LogLevel level) {
    QorCmd::initializeLogger(logPath, level);
    QorLib::initialize(&QorCmd::qorLibLogger());
}

// A job file that cannot be read is named with the system's reason, not parsed as empty text.
std::string readJobFile(const std::string& path) {
    try {
        return QorLib::Input::readFile(path);
    } catch (const QorLib::ErrorValue& e) {
        QORLIB_THROW(QorLib::ErrorCode::FILE_IO_ERROR, "Could not read the job file: " << e.msg());
    }
}

void printVersion() {
    std::cout << "qorcmd: 1.0.0\n"
              << "|-> qorlib: " << QorLib::version() << "\n"
              << "|---|-> zorvmxf: " << QorLib::zorvmxfVersion() << "\n"
              << "|---|-> hde: " << QorLib::hdeVersion() << "\n"
              << "|---|-> prores: " << QorLib::proresVersion() << "\n"
              << "|---|-> openexr: " << QorLib::openexrVersion() << "\n"
              << "|---|-> tiff: " << QorLib::tiffVersion() << "\n"
              << "|---|-> zorvimagesdk: " << QorLib::zorvimagesdkVersion() << "\n"
              << "|---|---|-> imageprocessing: " << QorLib::ondrivalVersion() << "\n";
}

int run(int argc, const char* const* argv, std::string& logPath, std::string& verbosity) {
    // Two-token forms only, before any parsing, so logging is known even when parsing fails. The
    // missing-value errors have no logger yet to report them: they go to standard error.
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--logpath" || argument == "--verbose") {
            if (i + 1 >= argc) {
                const char* message = argument == "--logpath"
                                          ? "Missing value after '--logpath'. Use empty value (--logpath "
                                            "\"\") to disable logging to file."
                                          : "Missing value after '--verbose'. Valid are 'info' (default) or "
                                            "'warning' or 'error' or "
                                            "'quiet'.";
                std::cerr << message << "\n";
                QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT, message);
            }
            (argument == "--logpath" ? logPath : verbosity) = argv[i + 1];
        }
    }
    const std::optional<QorLib::LogLevel> level = levelOf(verbosity);
    if (!level) {
        std::cout << "Invalid value '" << verbosity
                  << "' for '--verbose'. Valid are: 'info', 'warning', 'error' or 'quiet'." << std::endl;
        return 1;
    }

    std::optional<cxxopts::Options> options;
    cxxopts::ParseResult parsed;
    try {
        options.emplace(
            QorCmd::buildOptionTable(argv[0], nlohmann::ordered_json::parse(QorCmd::cliSchemaJson)));
        parsed = options->parse(argc, argv);
    } catch (...) {
        startLogging(logPath, *level);
        throw;
    }

    if (parsed.count("help") > 0 || argc <= 1) {
        std::cout << options->help() << std::endl;
        return 0;
    }
    if (parsed.count("version") > 0) {
        printVersion();
        return 0;
    }
    if (verbosity != VERB_QUIET)
        startLogging(logPath, *level);

    const std::string platformText = parsed["render-platform"].as<std::string>();
    const QorLib::Platform platform = platformText == "auto"
                                          ? QorLib::Sdk::ImageSdkRenderer::bestRenderPlatform()
                                          : QorLib::fromString<QorLib::Platform>(platformText);
    std::int32_t device = parsed["render-device"].as<std::int32_t>();
    if (device < 0)
        device = static_cast<std::int32_t>(QorLib::Sdk::ImageSdkRenderer::bestRenderDevice(platform));
    if (parsed.count("ls-devices") > 0) {
        QorLib::Sdk::ImageSdkRenderer::listDevices(std::cout, platform);
        return 0;
    }

    std::vector<QorCmd::Job> jobs;
    if (parsed.count("cli") > 0) {
        const std::string path = parsed["cli"].as<std::string>();
        const std::string text = readJobFile(path);
        try {
            QorCmd::validateJson(text, QorCmd::cliSchemaJson);
            const auto document = nlohmann::ordered_json::parse(text);
            for (const auto& job : document.at("jobs"))
                jobs.push_back(QorCmd::from_json<QorCmd::Job>(job));
        } catch (const std::exception& e) {
            // The file named, and none of its bytes shown raw: a job file may be any file.
            const auto* value = dynamic_cast<const QorLib::ErrorValue*>(&e);
            QORLIB_THROW(value ? value->errorCode() : QorLib::ErrorCode::JSON_ERROR,
                         "The job file " << QorCmd::quotedPath(path) << " is not a valid job file: "
                                         << QorLib::JsonUtils::validUtf8Text(QorCmd::errorText(e)));
        }
    } else {
        jobs.push_back(QorCmd::jobFromOptions(parsed));
        QorCmd::validateCommandLineJob(jobs.back());
    }

    if (parsed.count("ls-target-colorspaces") > 0) {
        if (jobs.size() != 1)
            QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT,
                         "Only one job is allowed when listing target color spaces");
        QorCmd::listTargetColorSpaces(jobs.front());
        return 0;
    }
    for (const QorCmd::Job& job : jobs)
        QorCmd::process(job, platform, device, logPath, verbosity);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write fails with EFBIG and the run reports it as on a full disk,
    // its staged outputs removed, instead of being ended by SIGXFSZ with them left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    QorCmd::removeStagedOutputsOnInterruption();
    const QorLib::ScopeGuard atExit([] {
        QorLib::uninitialize();
        QorCmd::uninitializeLogger();
    });
    std::string logPath = "qor.log";
    std::string verbosity = VERB_INFO;
    try {
        return run(argc, argv, logPath, verbosity);
    } catch (const std::exception& e) {
        QorCmd::logError(e.what());
    } catch (...) {
        QorCmd::logError("Unknown exception occurred.");
    }
    return 1;
}
