// Stream-style builder that every library error and log message is composed with.
#pragma once

#include <filesystem>
#include <locale>
#include <sstream>
#include <string>

namespace QorLib {

template <typename CharT> class BasicStringFormat {
public:
    // Paths go through their own inserter, which quotes them and escapes quotes and backslashes;
    // results are inserted as their formatted text.
    template <typename T> BasicStringFormat& operator<<(const T& value) {
        if constexpr (requires { value.msgText(); }) {
            m_stream << value.msgText();
        } else {
            m_stream << value;
        }
        return *this;
    }

    // Messages never depend on the process locale (no digit grouping, "." as decimal point).
    BasicStringFormat() { m_stream.imbue(std::locale::classic()); }

    std::basic_string<CharT> str() const { return m_stream.str(); }
    operator std::basic_string<CharT>() const { return m_stream.str(); }

private:
    std::basic_ostringstream<CharT> m_stream;
};

using StringFormat = BasicStringFormat<char>;

} // namespace QorLib
