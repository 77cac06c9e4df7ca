// Reads an HTML document back with Python's HTML parser: every tag closed in order, and the texts
// and tags it finds.
#pragma once

#include "Fixtures.h"
#include "TempDir.h"

#include <QByteArray>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kbtest {

// {"balanced": bool, "tags": [names of start tags], "texts": [text pieces], "attrs": [[tag, name, value]]};
// nothing when python3 is missing.
inline std::optional<nlohmann::json> parseHtml(const std::filesystem::path& file) {
    if (!haveTool("python3"))
        return std::nullopt;
    static const char* script = R"(
import html.parser, json, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.ok, self.tags, self.texts, self.attrs = [], True, [], [], []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for k, v in attrs: self.attrs.append([tag, k, v])
        if tag not in ('meta', 'img'): self.stack.append(tag)
    def handle_startendtag(self, tag, attrs): self.ok = False
    def handle_endtag(self, tag):
        if not self.stack or self.stack.pop() != tag: self.ok = False
    def handle_data(self, data):
        if data.strip(): self.texts.append(data.strip())
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
print(json.dumps({'balanced': p.ok and not p.stack, 'tags': p.tags, 'texts': p.texts, 'attrs': p.attrs}))
)";
    std::string out;
    EXPECT_EQ(runProgram({"python3", "-c", script, file.string()}, &out), 0);
    return nlohmann::json::parse(out);
}

// The src of each img in a page parseHtml() read, percent-decoded, in the page's order.
inline std::vector<std::string> imageSources(const nlohmann::json& parsed) {
    std::vector<std::string> out;
    for (const auto& attr : parsed["attrs"])
        if (attr[0] == "img" && attr[1] == "src")
            out.push_back(QUrl::fromPercentEncoding(QByteArray::fromStdString(attr[2].get<std::string>()))
                              .toStdString());
    return out;
}

} // namespace kbtest
