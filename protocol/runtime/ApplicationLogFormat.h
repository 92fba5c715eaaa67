#pragma once
// Formats the application's log line of `System::getInfo` (selector 4): a printf format with
// two int arguments. Only conversions that take an int (d i u x X o c, with flags, width and
// precision) and "%%" are honoured, at most two of them; a format asking for anything else
// (a string, a pointer, a '*' width, %n) is written as it stands, so a wrong format cannot
// read memory it was not given. Pure function, callable from any thread.
#include <string>

namespace zebplus::detail {

std::string formatApplicationLine(const char* format, int arg1, int arg2);

}  // namespace zebplus::detail
