#pragma once

#include <string>
#include <string_view>

// Declared only: Tr.h includes this header everywhere, QString's header is heavy.
class QString;

namespace util {

// A path is the user's bytes: whatever the command line, a list file, a folder listing, the
// dialog or a drop gave, it reaches open() and rename() unchanged. File names made on Chinese
// Windows arrive in GBK, which is not UTF-8, so the UTF-8 conversions (which replace a bad byte
// by U+FFFD) would lose them.

// The path as UTF-16 for the automation layer's strings. Valid UTF-8 is decoded; every other
// byte b (always 0x80 or above) becomes the lone low surrogate U+DC00 + b, which no valid UTF-8
// gives, so PathFromWide returns the bytes exactly.
std::u16string PathToWide(std::string_view path);

// The bytes of a path that PathToWide gave (or a UTF-16 text typed by the user): a lone
// surrogate U+DC80..U+DCFF becomes its byte again, everything else UTF-8.
std::string PathFromWide(std::u16string_view wide);

// True when text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Text to show the user: valid UTF-8 as it is; where it is not, each stretch between bytes
// below '0' (spaces, quotes, slashes, dots: never inside a GB18030 character) that is not
// UTF-8 is read as GB18030, so "\xB1\xA8\xB1\xED.xls" shows as "报表.xls". Bytes that are not
// GB18030 either show as U+FFFD.
std::string ReadableText(std::string_view text);

// The window holds a path as a QString in the form PathToWide gives; these convert between
// that form and the bytes, and give the text to show for it.
QString PathToQString(std::string_view path);
std::string PathFromQString(const QString& path);
QString ReadablePath(const QString& path);

// The bytes of a file named through Qt's dialogs. Qt decodes file names as UTF-8: its
// listings leave out a name that is not (GBK), and other places show its bytes as U+FFFD. So
// where the path so encoded names nothing, each part that does not exist is looked up among
// the names of its folder that are not UTF-8: one that reads the same (the user typed the
// name as ReadableText shows it) or that Qt shows the same. When exactly one does, its bytes
// are taken; otherwise the path is returned encoded as it is.
std::string LocalPathFromQt(const QString& name);

}  // namespace util
