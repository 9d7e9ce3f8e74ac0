// The OLE2 compound-file reader and writer, written by hand from the [MS-CFB] format
// documentation rather than on libgsf, for three reasons:
//  - libgsf sizes its tables from the header's counts and allocates through GLib, which aborts
//    the process when an allocation fails; a hostile header could take the whole program down,
//    and we cannot hold it to an allocation cap derived from the file's size;
//  - its writer (GsfOutfileMSOle) cannot set the state bits or the creation and modification
//    times of an entry, so a lossless save of the user's workbook would drop them;
//  - looking a child up by name is case-sensitive there, while the format compares names
//    without regard to letter case.
// Every allocation here is bounded by the size of the input: each sector belongs to at most
// one chain, and a chain longer than the file's sector count is a loop.
//
// CompoundFileReader.cpp reads a file into the tree (a damaged stream is kept as damaged, not
// fatal), CompoundFileWriter.cpp lays a tree out again; this file holds what both share.

#include "spreadsheet/cfb/CompoundFile.h"

#include <QChar>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/cfb/CompoundFileFormat.h"
#include "util/Ascii.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::cfb {

namespace format {

void Fail(const std::string& reason) {
    throw SpreadsheetError(util::Tr("cfb", "damaged compound file: %1").Arg(reason));
}

std::string SectorText(std::uint32_t sector) {
    return "sector " + std::to_string(sector);
}

namespace {

char16_t FoldCase(char16_t c) {
    if (c < 0x80)
        return util::UpperAscii(c);
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    return static_cast<char16_t>(QChar::toUpper(static_cast<char32_t>(c)));
}

}  // namespace

int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace format

using format::CompareNames;
using format::kSignature;

bool LooksLikeCompoundFile(std::string_view bytes) {
    return bytes.substr(0, kSignature.size()) == kSignature;
}

void CompoundFile::setMajorVersion(int version) {
    if (version != 3 && version != 4)
        throw SpreadsheetError(
            util::Tr("cfb", "a compound file is version 3 or 4, not %1").Arg(version));
    majorVersion_ = version;
}

const Entry* CompoundFile::FindRootStream(std::string_view name) const {
    const std::u16string wanted = util::Utf8ToUtf16(name);
    for (const Entry& e : root_.children)
        if (e.kind == Entry::Kind::Stream && CompareNames(util::Utf8ToUtf16(e.name), wanted) == 0)
            return &e;
    return nullptr;
}

bool CompoundFile::HasStream(std::string_view name) const {
    return FindRootStream(name) != nullptr;
}

std::string CompoundFile::ReadStream(std::string_view name) const {
    const Entry* e = FindRootStream(name);
    if (e == nullptr)
        throw SpreadsheetError(util::Tr("cfb", "the compound file has no stream \"%1\"").Arg(name));
    if (!e->damage.empty())
        throw SpreadsheetError(e->damage);
    return e->data;
}

}  // namespace spreadsheet::cfb
