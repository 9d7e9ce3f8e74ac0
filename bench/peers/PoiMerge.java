// The merge done with Apache POI HSSF: every source's first sheet, rows 1..ROWS and columns
// 1..COLUMNS read as the texts the source shows (DataFormatter), appended below the target's
// first sheet from row 2 on, the .xls target written back.
//   java -cp poi.jar:... PoiMerge TARGET.xls LIST_FILE ROWS COLUMNS
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;

import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.DataFormatter;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiMerge {
    public static void main(String[] args) throws Exception {
        String target = args[0];
        List<String> sources = Files.readAllLines(Paths.get(args[1]), StandardCharsets.UTF_8);
        int rows = Integer.parseInt(args[2]), columns = Integer.parseInt(args[3]);
        HSSFWorkbook book;
        try (InputStream in = new FileInputStream(target)) {
            book = new HSSFWorkbook(in);
        }
        Sheet sheet = book.getSheetAt(0);
        DataFormatter formatter = new DataFormatter();
        int cursor = 1;  // 0-based: row 2
        for (String path : sources) {
            if (path.isEmpty())
                continue;
            try (InputStream in = new FileInputStream(path);
                 HSSFWorkbook source = new HSSFWorkbook(in)) {
                Sheet from = source.getSheetAt(0);
                for (int r = 0; r < rows; ++r) {
                    Row row = from.getRow(r);
                    Row to = sheet.getRow(cursor + r);
                    if (to == null)
                        to = sheet.createRow(cursor + r);
                    for (int c = 0; c < columns; ++c) {
                        Cell cell = row == null ? null : row.getCell(c);
                        to.createCell(c).setCellValue(cell == null ? "" : formatter.formatCellValue(cell));
                    }
                }
            }
            cursor += rows;
        }
        try (OutputStream out = new FileOutputStream(target)) {
            book.write(out);
        }
        book.close();
    }
}
