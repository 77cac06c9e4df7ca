// Version texts of the library and of the components it is built with.
#pragma once

#include <string>

namespace QorLib {

std::string version();
std::string openexrVersion();
std::string hdeVersion();
std::string zorvimagesdkVersion();
std::string ondrivalVersion();
std::string proresVersion();
std::string zorvmxfVersion();

} // namespace QorLib
