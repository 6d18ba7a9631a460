#pragma once

#include <string>
#include <string_view>

/// The command tail of a Windows process, as DOS had it: the command line
/// (GetCommandLineW) after the program's name, by the rules of commandTail.
/// The name ends at the first blank or tab outside double quotation marks,
/// which only group and may stand anywhere in it; the blank or tab after it
/// belongs to the tail.
///
/// Each character becomes its code page 437 byte. A character the code page
/// lacks, one beyond U+FFFF and the pictures of the control bytes and 127
/// become '?', a wildcard, so that a file of that name is refused as a bad
/// file name.
std::string windowsCommandTail(std::u16string_view commandLine);
