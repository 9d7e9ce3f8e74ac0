#include "spreadsheet/xlsx/StreamedSharedStrings.h"

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xlsx/SheetDataReader.h"
#include "spreadsheet/xlsx/XmlPart.h"
#include "util/Utf.h"

namespace spreadsheet::xlsx {

StreamedSharedStrings::StreamedSharedStrings(std::shared_ptr<const zip::ZipPackage> package,
                                             const std::string& partName, std::string label,
                                             std::shared_ptr<SharedStringTable> table)
    : label_(std::move(label)),
      pieces_(std::move(package), partName, label_, "sst", "si"),
      table_(std::move(table)) {
    const XmlPart head(label_, pieces_.head(), false);  // the start tag is sound
}

bool StreamedSharedStrings::LoadThrough(StringPool& pool, std::uint32_t index) {
    if (!failure_.empty())
        throw SpreadsheetError(failure_);
    try {
        while (!done_ && (index == kAllTexts || pool.loadedCount() <= index)) {
            done_ = !pieces_.Next(piece_);
            piece_.insert(0, "<d>");
            piece_ += "</d>";
            const XmlPart xml(label_, std::move(piece_), false);
            piece_ = std::string();
            for (pugi::xml_node si = xml.root().first_child(); si; si = si.next_sibling()) {
                if (si.type() != pugi::node_element || LocalName(si) != "si")
                    continue;
                bool plain = false;
                pool.AppendSupplied(util::Utf8ToUtf16(RichText(si, &plain)));
                table_->plain.push_back(plain);
            }
            table_->count = static_cast<std::uint32_t>(table_->plain.size());
        }
    } catch (const SpreadsheetError& e) {
        failure_ = e.what();
        throw;
    }
    if (index != kAllTexts && pool.loadedCount() <= index)
        pieces_.Fail("a cell refers to shared string " + std::to_string(index) +
                     ", but the workbook has " + std::to_string(pool.loadedCount()));
    return done_;
}

}  // namespace spreadsheet::xlsx
