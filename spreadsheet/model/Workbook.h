#pragma once

#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/model/Formulas.h"
#include "spreadsheet/model/StringPool.h"
#include "spreadsheet/model/WorkbookCodec.h"
#include "spreadsheet/model/Worksheet.h"
namespace util {
class Env;
struct OpenedFile;
}  // namespace util

namespace spreadsheet {

// A loaded workbook: its worksheets in workbook order (worksheets only, hidden ones included;
// chart and macro sheets are not worksheets), its texts, its date system and the codec of the
// format it came from.
class Workbook {
  public:
    explicit Workbook(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    int worksheetCount() const { return static_cast<int>(sheets_.size()); }
    Worksheet& worksheet(int index) { return *sheets_.at(static_cast<std::size_t>(index)); }
    const Worksheet& worksheet(int index) const {
        return *sheets_.at(static_cast<std::size_t>(index));
    }
    Worksheet& AddWorksheet(std::u16string name, SheetVisibility visibility) {
        sheets_.push_back(std::make_unique<Worksheet>(std::move(name), visibility));
        return *sheets_.back();
    }

    StringPool& strings() { return strings_; }
    const StringPool& strings() const { return strings_; }

    // The 1904 date system: serial 0 is 1904-01-01 rather than 1899-12-31.
    bool date1904() const { return date1904_; }
    void setDate1904(bool value) { date1904_ = value; }

    // The workbook's formulas; null when the file holds none (then nothing is ever calculated).
    WorkbookFormulas* formulas() const { return formulas_.get(); }
    WorkbookFormulas& MakeFormulas() {
        if (!formulas_)
            formulas_ = std::make_unique<WorkbookFormulas>();
        return *formulas_;
    }

    WorkbookCodec& codec() const { return *codec_; }
    void setCodec(std::unique_ptr<WorkbookCodec> codec) { codec_ = std::move(codec); }

    bool modified() const {
        for (const auto& s : sheets_)
            if (s->modified())
                return true;
        return false;
    }

    // Throws SpreadsheetError with the reason when the format cannot save this workbook. Whether
    // the file may be replaced is the save's own question (util::CheckMayReplace).
    void CheckFormatSaves() const {
        if (std::string refusal = codec_->SaveRefusal(*this); !refusal.empty())
            throw SpreadsheetError(refusal);
    }
    // Throws SpreadsheetError with the reason when the codec cannot save.
    void Save(util::Env& env) {
        CheckFormatSaves();
        codec_->Save(*this, env);
    }

    // The file as it was opened for writing, with the lock that keeps other runs away while the
    // workbook is open; null for a workbook not read from a file. Saves check against it. The
    // model only keeps it: shared, so that the file system's types stay out of the model.
    util::OpenedFile* openedFile() const { return opened_.get(); }
    void setOpenedFile(std::shared_ptr<util::OpenedFile> opened) { opened_ = std::move(opened); }

  private:
    std::string path_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    StringPool strings_;
    bool date1904_ = false;
    std::unique_ptr<WorkbookFormulas> formulas_;
    std::unique_ptr<WorkbookCodec> codec_;
    std::shared_ptr<util::OpenedFile> opened_;
};

}  // namespace spreadsheet
