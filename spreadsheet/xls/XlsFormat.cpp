#include "spreadsheet/xls/XlsFormat.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/XlsCodec.h"
#include "spreadsheet/xls/XlsFormulas.h"
#include "spreadsheet/xls/XlsReader.h"
#include "util/Ascii.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

const char* const kBiff8StreamName = "Workbook";
const char* const kBiff5StreamName = "Book";

// Some programs write the workbook stream as the whole file, with no container around it.
bool LooksLikeBareWorkbookStream(std::string_view bytes) {
    if (bytes.size() < kRecordHeaderSize)
        return false;
    const std::uint16_t id = GetU16(bytes, 0);
    const std::uint16_t length = GetU16(bytes, 2);
    const bool bof =
        id == rec::kBof || id == rec::kBofBiff2 || id == rec::kBofBiff3 || id == rec::kBofBiff4;
    return bof && length >= 4 && length <= 20;
}

}  // namespace

std::unique_ptr<Workbook> LoadXls(const std::string& path, std::string_view bytes) {
    std::string stream;
    XlsCodec::Container container;
    if (cfb::LooksLikeCompoundFile(bytes)) {
        auto parsed = [&] {
            try {
                return cfb::CompoundFile::Parse(bytes);
            } catch (const SpreadsheetError&) {
                throw;
            } catch (const std::exception& e) {
                throw SpreadsheetError(
                    util::Tr("xls", "%1: damaged compound file: %2").Arg(path).Arg(e.what()));
            }
        }();
        auto holder = std::make_shared<cfb::CompoundFile>(std::move(parsed));
        auto& children = holder->root().children;
        // Readers take "Workbook" before "Book" (an Excel 97 & 5.0/95 file holds both). A save
        // writes the stream it came from under its own name and drops the other one, which
        // would show another reader the workbook as it was.
        const auto isStream = [](const cfb::Entry& e, std::string_view name) {
            return e.kind == cfb::Entry::Kind::Stream &&
                   util::EqualsIgnoringAsciiCase(e.name, name);
        };
        auto source = std::find_if(children.begin(), children.end(), [&](const cfb::Entry& e) {
            return isStream(e, kBiff8StreamName);
        });
        if (source == children.end())
            source = std::find_if(children.begin(), children.end(), [&](const cfb::Entry& e) {
                return isStream(e, kBiff5StreamName);
            });
        if (source == children.end()) {
            throw SpreadsheetError(
                util::Tr("xls",
                         "%1: the file holds no workbook (no \"Workbook\" or \"Book\" stream)")
                    .Arg(path));
        }
        if (!source->damage.empty())
            throw SpreadsheetError(util::Tr("xls", "%1: %2").Arg(path).Arg(source->damage));
        // Saving replaces it: the container need not keep a second copy.
        stream = std::exchange(source->data, std::string());
        const std::string sourceName = source->name;
        if (!isStream(*source, kBiff5StreamName)) {
            children.erase(
                std::remove_if(children.begin(), children.end(),
                               [&](const cfb::Entry& e) { return isStream(e, kBiff5StreamName); }),
                children.end());
        }
        container = [holder, sourceName](std::string workbookStream) {
            std::map<std::string, std::string> replaced;
            replaced.emplace(sourceName, std::move(workbookStream));
            return holder->Serialize(std::move(replaced));
        };
    } else if (LooksLikeBareWorkbookStream(bytes)) {
        stream = std::string(bytes);
        container = [](std::string workbookStream) { return workbookStream; };
    } else {
        throw SpreadsheetError(util::Tr("xls", "%1: not an Excel workbook").Arg(path));
    }
    auto parsed = ParseWorkbookStream(path, std::move(stream));
    auto workbook = std::move(parsed.workbook);
    if (parsed.document.hasFormulas)
        ReadXlsFormulas(parsed.document, *workbook);
    workbook->setCodec(std::make_unique<XlsCodec>(std::move(parsed.document), std::string(bytes),
                                                  std::move(container), *workbook));
    return workbook;
}

}  // namespace spreadsheet::xls
