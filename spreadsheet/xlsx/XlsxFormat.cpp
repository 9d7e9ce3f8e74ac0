#include "spreadsheet/xlsx/XlsxFormat.h"

#include "spreadsheet/xlsx/XlsxCodec.h"

namespace spreadsheet::xlsx {

std::unique_ptr<Workbook> LoadXlsx(const std::string& path, std::string_view bytes,
                                   std::uint64_t streamedPartBytes) {
    return LoadXlsx(path, std::make_shared<zip::ZipPackage>(path, std::string(bytes)),
                    streamedPartBytes);
}

std::unique_ptr<Workbook> LoadXlsx(const std::string& path, std::shared_ptr<zip::ZipPackage> package,
                                   std::uint64_t streamedPartBytes) {
    auto workbook = std::make_unique<Workbook>(path);
    XlsxDocument document = ReadXlsxPackage(std::move(package), *workbook, streamedPartBytes);
    workbook->setCodec(std::make_unique<XlsxCodec>(std::move(document)));
    return workbook;
}

}  // namespace spreadsheet::xlsx
