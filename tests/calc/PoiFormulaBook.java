// Writes an .xls workbook whose formulas Apache POI HSSF stores without calculating them (each
// result 0) and asks to be calculated on open. Usage: java PoiFormulaBook FILE
import java.io.FileOutputStream;
import org.apache.poi.hssf.usermodel.HSSFName;
import org.apache.poi.hssf.usermodel.HSSFRow;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public class PoiFormulaBook {
    public static void main(String[] args) throws Exception {
        HSSFWorkbook book = new HSSFWorkbook();
        HSSFSheet data = book.createSheet("Data");
        HSSFSheet detail = book.createSheet("明细");
        HSSFName rate = book.createName();
        rate.setNameName("Rate");
        rate.setRefersToFormula("Data!$B$1");
        HSSFRow first = data.createRow(0);
        first.createCell(0).setCellValue(1);
        first.createCell(1).setCellValue(2);
        first.createCell(2).setCellFormula("A1+B1");
        first.createCell(3).setCellFormula("IF(A1>0,\"y\"&\"es\",\"no\")");
        HSSFRow second = data.createRow(1);
        second.createCell(0).setCellFormula("SUM(明细!A1:A3)*Rate");
        second.createCell(1).setCellFormula("COUNTA(明细!A:A)");
        second.createCell(2).setCellFormula("HLOOKUP(2,A1:B1,1,FALSE)");
        second.createCell(3).setCellFormula("ROUND(-(2.5+A1)/2,1)");
        // Functions newer than the file format go in as calls by name of the add-in book.
        HSSFRow third = data.createRow(2);
        third.createCell(0).setCellFormula("IFERROR(1/0,\"caught\")");
        third.createCell(1).setCellFormula("COUNTIFS(明细!A1:A3,\">1\")+SUMIFS(明细!A1:A3,明细!A1:A3,\"<3\")");
        third.createCell(2).setCellFormula("A1*50%");
        third.createCell(3).setCellFormula("EDATE(DATE(2024,1,31),1)");
        for (int r = 0; r < 3; r++)
            detail.createRow(r).createCell(0).setCellValue(r + 1);
        book.setForceFormulaRecalculation(true);
        try (FileOutputStream out = new FileOutputStream(args[0])) {
            book.write(out);
        }
    }
}
