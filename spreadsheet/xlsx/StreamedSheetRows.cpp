#include "spreadsheet/xlsx/StreamedSheetRows.h"

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xlsx/XmlPart.h"
#include "util/Tr.h"

namespace spreadsheet::xlsx {
namespace {

bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// The qualified name of the first element in `text` (past the declaration, comments and
// processing instructions), or "".
std::string FirstElementName(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!'))
            continue;
        std::size_t end = at + 1;
        while (end < text.size() && !EndsName(text[end]))
            ++end;
        return std::string(text.substr(at + 1, end - at - 1));
    }
    return {};
}

// Where the start tag of an element with this local name begins ('<'), its prefix with the
// colon ("x:" or "") in `prefix`; npos when the text holds none.
std::size_t FindStartTag(std::string_view text, std::string_view localName, std::string& prefix) {
    for (std::size_t at = text.find(localName); at != std::string_view::npos;
         at = text.find(localName, at + 1)) {
        const std::size_t after = at + localName.size();
        if (after >= text.size() || !EndsName(text[after]))
            continue;
        const std::size_t open = text.rfind('<', at);
        if (open == std::string_view::npos)
            continue;
        const std::string_view between = text.substr(open + 1, at - open - 1);
        if (!between.empty() && (between.back() != ':' ||
                                 between.find_first_of(" \t\r\n/>\"'") != std::string_view::npos))
            continue;
        prefix = std::string(between);
        return open;
    }
    return std::string_view::npos;
}

}  // namespace

StreamedSheetRows::StreamedSheetRows(std::shared_ptr<const ZipPackage> package,
                                     const std::string& partName, std::string label,
                                     const CellReadingContext& context, Worksheet& sheet,
                                     SheetLayout& layout)
    : package_(std::move(package)),
      stream_(package_->OpenStream(partName)),
      label_(std::move(label)),
      reader_(context, sheet) {
    std::string prefix;
    std::size_t start = std::string::npos;
    while ((start = FindStartTag(pending_, "sheetData", prefix)) == std::string::npos ||
           pending_.find('>', start) == std::string::npos) {
        if (pending_.size() > kMaxMarkupBeforeCells)
            Fail("the worksheet has no sheetData");
        if (!stream_->ReadMore(pending_, kPieceBytes))
            Fail("the worksheet has no sheetData");
    }
    const std::size_t tagEnd = pending_.find('>', start) + 1;
    rootName_ = FirstElementName(pending_);
    const bool noCells = pending_[tagEnd - 2] == '/';
    cellsEnd_ = "</" + prefix + "sheetData>";
    rowStart_ = "<" + prefix + "row";
    // What comes before the cells, closed where the cells begin, parsed on its own.
    std::string head = pending_.substr(0, tagEnd);
    if (!noCells)
        head += cellsEnd_;
    head += "</" + rootName_ + ">";
    const XmlPart xml(label_, std::move(head), false);
    reader_.ReadColumns(xml.root(), layout);
    pending_.erase(0, tagEnd);
    if (noCells) {
        // The rest is what follows the cells: read it at the first lookup.
        pending_.insert(0, cellsEnd_);
    }
}

void StreamedSheetRows::Fail(const std::string& reason) const {
    throw SpreadsheetError(util::Tr("xlsx", "%1: %2").Arg(label_).Arg(reason));
}

std::size_t StreamedSheetRows::LastRowStart() const {
    for (std::size_t at = pending_.rfind(rowStart_); at != std::string::npos && at > 0;
         at = pending_.rfind(rowStart_, at - 1)) {
        const std::size_t after = at + rowStart_.size();
        if (after < pending_.size() && EndsName(pending_[after]))
            return at;
    }
    return std::string::npos;
}

void StreamedSheetRows::ParseRows(std::string_view rows) {
    std::string wrapped;
    wrapped.reserve(rows.size() + 7);
    wrapped += "<d>";
    wrapped += rows;
    wrapped += "</d>";
    const XmlPart xml(label_, std::move(wrapped), false);
    reader_.ReadRows(xml, xml.root());
}

void StreamedSheetRows::ReadAfterCells(std::string rest) {
    while (!streamEnded_)
        streamEnded_ = !stream_->ReadMore(rest, kPieceBytes);
    const XmlPart xml(label_, "<" + rootName_ + ">" + rest, false);
    reader_.ReadAfterCells(xml.root());
}

bool StreamedSheetRows::ReadPiece() {
    for (;;) {
        if (!streamEnded_)
            streamEnded_ = !stream_->ReadMore(pending_, kPieceBytes);
        const std::size_t from =
            endSearchedTo_ > cellsEnd_.size() ? endSearchedTo_ - cellsEnd_.size() : 0;
        const std::size_t end = pending_.find(cellsEnd_, from);
        endSearchedTo_ = pending_.size();
        if (end != std::string::npos) {
            ParseRows(std::string_view(pending_).substr(0, end));
            std::string rest = pending_.substr(end + cellsEnd_.size());
            pending_ = std::string();
            ReadAfterCells(std::move(rest));
            return false;
        }
        if (streamEnded_)
            Fail("the worksheet's sheetData does not end");
        const std::size_t cut = LastRowStart();
        if (cut != std::string::npos) {
            ParseRows(std::string_view(pending_).substr(0, cut));
            pending_.erase(0, cut);
            endSearchedTo_ = pending_.size();
            return true;
        }
    }
}

std::int32_t StreamedSheetRows::LoadThrough(Worksheet&, std::int32_t row) {
    if (!failure_.empty())
        throw SpreadsheetError(failure_);
    try {
        while (!done_ && reader_.lastRow() < row) {
            done_ = !ReadPiece();
            // Rows out of order: whatever is asked next may lie anywhere, so read it all.
            while (!done_ && !reader_.rowsAscend())
                done_ = !ReadPiece();
        }
    } catch (const SpreadsheetError& e) {
        failure_ = e.what();
        throw;
    }
    if (done_) {
        stream_.reset();
        return kAllRows;
    }
    return reader_.lastRow();
}

}  // namespace spreadsheet::xlsx
