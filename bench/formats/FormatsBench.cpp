// Opening the files systems export as "xls" that are no binary workbook: a large CSV in UTF-8
// and in GBK, a web page's table and an XML Spreadsheet of the same cells, from memory (the
// reading of the file itself is the same for every format and left out).
#include <benchmark/benchmark.h>

#include <QStringEncoder>
#include <string>

#include "spreadsheet/application/WorkbookFile.h"

namespace {

constexpr int kColumns = 10;

// A row of texts as a bank statement has them: a date, an ID number, amounts, names.
std::string Field(int row, int column) {
    switch (column % 5) {
        case 0:
            return "2024-01-" + std::to_string(1 + row % 28);
        case 1:
            return "1101011990" + std::to_string(10000000 + row);
        case 2:
            return std::to_string(row * 7 % 100000) + "." + std::to_string(row % 100);
        case 3:
            return "张三" + std::to_string(row);
        default:
            return "备注 " + std::to_string(column);
    }
}

std::string Csv(int rows) {
    std::string out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            out += Field(r, c) + (c + 1 < kColumns ? "," : "\r\n");
    return out;
}

std::string Page(int rows) {
    std::string out = "<html><head><meta charset=\"utf-8\"></head><body><table>";
    for (int r = 0; r < rows; ++r) {
        out += "<tr>";
        for (int c = 0; c < kColumns; ++c)
            out += "<td>" + Field(r, c) + "</td>";
        out += "</tr>\n";
    }
    return out + "</table></body></html>";
}

std::string XmlSpreadsheet(int rows) {
    std::string out =
        "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet "
        "ss:Name=\"S\"><Table>";
    for (int r = 0; r < rows; ++r) {
        out += "<Row>";
        for (int c = 0; c < kColumns; ++c)
            out += "<Cell><Data ss:Type=\"String\">" + Field(r, c) + "</Data></Cell>";
        out += "</Row>\n";
    }
    return out + "</Table></Worksheet></Workbook>";
}

void Open(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(spreadsheet::LoadWorkbookFromBytes("/bench/file.xls", bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * kColumns,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenCsvUtf8(benchmark::State& state) {
    Open(state, Csv(static_cast<int>(state.range(0))));
}
void BM_OpenCsvGbk(benchmark::State& state) {
    QStringEncoder gbk("GB18030");
    Open(state, QByteArray(gbk(QString::fromStdString(Csv(static_cast<int>(state.range(0))))))
                    .toStdString());
}
void BM_OpenHtmlTable(benchmark::State& state) {
    Open(state, Page(static_cast<int>(state.range(0))));
}
void BM_OpenXmlSpreadsheet(benchmark::State& state) {
    Open(state, XmlSpreadsheet(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_OpenCsvUtf8)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCsvGbk)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHtmlTable)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenXmlSpreadsheet)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
