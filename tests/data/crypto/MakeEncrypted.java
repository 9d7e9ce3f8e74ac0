// Writes the encrypted test workbooks through Apache POI (Debian's libapache-poi-java):
//   java -cp "$(tests/data/crypto/poi-classpath)" MakeEncrypted.java OUTDIR PLAIN.xlsx
import java.io.*;
import org.apache.poi.hssf.record.crypto.Biff8EncryptionKey;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.crypt.*;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.*;

public class MakeEncrypted {
    static void fill(Workbook wb) {
        Sheet sheet = wb.createSheet("Sheet1");
        String[][] rows = {{"名称", "数量"}, {"甲", "1"}, {"乙", "2"}};
        for (int r = 0; r < rows.length; r++) {
            Row row = sheet.createRow(r);
            row.createCell(0).setCellValue(rows[r][0]);
            if (r == 0)
                row.createCell(1).setCellValue(rows[r][1]);
            else
                row.createCell(1).setCellValue(Double.parseDouble(rows[r][1]));
        }
    }

    static void xls(String path, String password) throws Exception {
        Biff8EncryptionKey.setCurrentUserPassword(password);
        try (HSSFWorkbook wb = new HSSFWorkbook(); FileOutputStream out = new FileOutputStream(path)) {
            fill(wb);
            wb.write(out);
        }
        Biff8EncryptionKey.setCurrentUserPassword(null);
    }

    // The package is a plain .xlsx file (args[1]): Debian's POI cannot load its own XSSF schemas.
    static byte[] plainPackage;

    static void xlsx(String path, String password, EncryptionInfo info) throws Exception {
        Encryptor encryptor = info.getEncryptor();
        encryptor.confirmPassword(password);
        try (POIFSFileSystem fs = new POIFSFileSystem()) {
            try (OutputStream os = encryptor.getDataStream(fs)) {
                os.write(plainPackage);
            }
            try (FileOutputStream out = new FileOutputStream(path)) {
                fs.writeFilesystem(out);
            }
        }
    }

    public static void main(String[] args) throws Exception {
        String dir = args[0] + "/";
        plainPackage = java.nio.file.Files.readAllBytes(java.nio.file.Paths.get(args[1]));
        xls(dir + "poi-cryptoapi-default.xls", "VelvetSweatshop");
        xls(dir + "poi-cryptoapi-secret.xls", "secret");
        xlsx(dir + "poi-standard-default.xlsx", "VelvetSweatshop", new EncryptionInfo(EncryptionMode.standard));
        xlsx(dir + "poi-standard-secret.xlsx", "secret", new EncryptionInfo(EncryptionMode.standard));
        // Agile encryption needs POI's XML schemas, which Debian's xmlbeans cannot load:
        // LibreOffice writes the agile files.
    }
}
