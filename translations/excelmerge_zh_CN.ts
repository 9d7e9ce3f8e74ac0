<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>automation</name>
    <message>
        <source>no server is registered for &quot;%1&quot;</source>
        <translation>没有为“%1”注册的服务程序</translation>
    </message>
    <message>
        <source>the server for &quot;%1&quot; made no object</source>
        <translation>“%1”的服务程序没有创建对象</translation>
    </message>
    <message>
        <source>%1 has no member &quot;%2&quot;</source>
        <translation>%1 没有成员“%2”</translation>
    </message>
    <message>
        <source>%1: %2 is not a whole number</source>
        <translation>%1：%2 不是整数</translation>
    </message>
    <message>
        <source>%1 gave no object (%2)</source>
        <translation>%1 没有给出对象（%2）</translation>
    </message>
    <message>
        <source>cannot convert %1 to text</source>
        <translation>无法把 %1 转换为文本</translation>
    </message>
    <message>
        <source>cannot convert a non-finite number to text</source>
        <translation>无法把非有限数值转换为文本</translation>
    </message>
    <message>
        <source>cannot convert a date outside the years %1 to %2</source>
        <translation>无法转换 %1 年到 %2 年以外的日期</translation>
    </message>
    <message>
        <source>cannot convert a number to text</source>
        <translation>无法将数字转换为文本</translation>
    </message>
</context>
<context>
    <name>batch</name>
    <message>
        <source>reason: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>%1 takes a worksheet number from 1 to 10, not &quot;%2&quot;</source>
        <translation>%1 需要 1 到 10 的工作表序号，而不是“%2”</translation>
    </message>
    <message>
        <source>cannot read the list of sources &quot;%1&quot;</source>
        <translation>无法读取源文件列表“%1”</translation>
    </message>
    <message>
        <source>cannot write the report &quot;%1&quot;: %2</source>
        <translation>无法写入报告“%1”：%2</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>未知选项 %1</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要一个值</translation>
    </message>
    <message>
        <source>Try &apos;excelmerge-batch --help&apos;.</source>
        <translation>请用“excelmerge-batch --help”查看用法。</translation>
    </message>
    <message>
        <source>dry run: nothing is written and nothing is saved</source>
        <translation>试运行：不写入任何内容，也不保存任何文件</translation>
    </message>
    <message>
        <source>target &quot;%1&quot;, worksheet %2: its last row is %3</source>
        <translation>目标“%1”，第 %2 个工作表：最后一行是第 %3 行</translation>
    </message>
    <message>
        <source>source %1 &quot;%2&quot;:</source>
        <translation>源文件 %1“%2”：</translation>
    </message>
    <message>
        <source>rows read: %1</source>
        <translation>读取的行数：%1</translation>
    </message>
    <message>
        <source>left out by the filter: none</source>
        <translation>被筛选掉的行：无</translation>
    </message>
    <message>
        <source>left out by the filter: %1 (rows %2)</source>
        <translation>被筛选掉的行：%1 行（第 %2 行）</translation>
    </message>
    <message>
        <source>target rows it would fill: %1 to %2</source>
        <translation>将填入的目标行：第 %1 行到第 %2 行</translation>
    </message>
    <message>
        <source>target rows it would fill: none</source>
        <translation>将填入的目标行：无</translation>
    </message>
    <message>
        <source>cells it would write: %1</source>
        <translation>将写入的单元格：%1 个</translation>
    </message>
    <message>
        <source>passes the target worksheet&apos;s last row %1 at source row %2 (target row %3)</source>
        <translation>在源文件第 %2 行越过目标工作表的最后一行（第 %1 行），到达目标第 %3 行</translation>
    </message>
    <message>
        <source>the run would complete: %1 rows into target rows %2 to %3, %4 cells</source>
        <translation>合并将会完成：%1 行写入目标第 %2 行到第 %3 行，共 %4 个单元格</translation>
    </message>
    <message>
        <source>the run would complete without filling a row</source>
        <translation>合并将会完成，但不填入任何行</translation>
    </message>
    <message>
        <source>the run would fail</source>
        <translation>合并将会出错</translation>
    </message>
    <message>
        <source>workbook %1 of %2 done, %3 rows written, %4 elapsed, %5 left</source>
        <translation>已完成 %1/%2 个工作簿，已写入 %3 行，已用 %4，剩余约 %5</translation>
    </message>
    <message>
        <source>workbook %1 of %2 done, %3 rows to write, %4 elapsed, %5 left</source>
        <translation>已完成 %1/%2 个工作簿，将写入 %3 行，已用 %4，剩余约 %5</translation>
    </message>
    <message>
        <source>source</source>
        <translation>源文件</translation>
    </message>
    <message>
        <source>sheet</source>
        <translation>工作表</translation>
    </message>
    <message>
        <source>source row</source>
        <translation>源行</translation>
    </message>
    <message>
        <source>target row</source>
        <translation>目标行</translation>
    </message>
    <message>
        <source>left out</source>
        <translation>未合并原因</translation>
    </message>
    <message>
        <source>cannot search &quot;%1&quot;: not a folder</source>
        <translation>无法搜索“%1”：不是目录</translation>
    </message>
    <message>
        <source>cannot read the password file &quot;%1&quot;</source>
        <translation>无法读取密码文件“%1”</translation>
    </message>
    <message>
        <source>usage: excelmerge-batch [options] [--] SOURCE...

Merges the chosen rows of every SOURCE workbook, cell by cell as text, into the target
workbook below a row cursor that carries over from workbook to workbook, then saves it.
Every value is taken as the window would take it from its fields.

  --target PATH               the target workbook (it must exist)
  --target-sheet N            the target worksheet, 1 to 10 (no default: required)
  --target-start-row TEXT     the first target row (default 2)
  --target-from-column TEXT   the first target column (default 1)
  --target-to-column TEXT     the last target column (default 1); the number of columns
                              copied from every source row is this range&apos;s width
  --skip-column TEXT          skip target rows whose cell in this column holds text
  --source-sheet N            the worksheet read in every source, 1 to 10 (required)
  --source-from-row TEXT      the first source row (default 1)
  --source-to-row TEXT        the last source row (default 1)
  --source-from-column TEXT   the first source column (default 1)
  --filter-column TEXT        copy only source rows whose cell in this column holds text
  --sources-from FILE         read more source paths from FILE, one a line, after SOURCE...
  --search FOLDER             add every workbook below FOLDER whose name holds the keyword
                              (the window&apos;s search), after those of --sources-from;
                              an office suite&apos;s lock file is passed over, saying so
  --keyword TEXT              the keyword of --search (default: empty, every workbook)
  --dry-run                   open everything and read every cell the run would read, but
                              write nothing and save nothing; print for each source the
                              rows read, the rows the filter leaves out, the target rows
                              and cells it would fill, and where it would pass the target
                              worksheet&apos;s last row
  --password-file FILE        try every password in FILE (one a line) on every encrypted
                              workbook, after the default one; a password is never given
                              on the command line, where other users could read it
  --report FILE.csv           write one line per source row: source, sheet, source row,
                              the target row it went to or why it was left out (filtered,
                              failed, skipped past: the run stopped before it); UTF-8
                              with a byte order mark
  --help                      show this text

Messages of the job are printed on standard output, progress on standard error (one line
rewritten in place on a terminal). Exit status: 0 when the job completed and saved the
target (a dry run: when the run would complete), 1 when it did not (no worksheet chosen,
or a failure, whose reason is printed on standard error), 2 for a wrong or empty command
line.
</source>
        <translation>用法：excelmerge-batch [选项] [--] 源文件...

把每个源工作簿中选定的行逐个单元格按文本合并到目标工作簿中，从目标行开始依次
向下写入（行位置在工作簿之间延续），然后保存目标工作簿。
每个值都按窗口从其输入框中读取的方式处理。

  --target 路径               目标工作簿（必须已存在）
  --target-sheet N            目标工作表，1 到 10（无默认值，必须给出）
  --target-start-row 文本     合并数据开始行数（默认 2）
  --target-from-column 文本   目标起始列（默认 1）
  --target-to-column 文本     目标结束列（默认 1）；每个源行复制的列数
                              即为此范围的宽度
  --skip-column 文本          跳过目标中此列不为空的行
  --source-sheet N            每个源文件中读取的工作表，1 到 10（必须给出）
  --source-from-row 文本      源起始行（默认 1）
  --source-to-row 文本        源结束行（默认 1）
  --source-from-column 文本   源起始列（默认 1）
  --filter-column 文本        只复制源中此列不为空的行
  --sources-from 文件         从文件中读取更多源路径，每行一个，排在源文件之后
  --search 目录               加入目录及其子目录中文件名含有关键字的每个工作簿（即窗口中的
                              搜索），排在 --sources-from 的文件之后；
                              办公软件的锁文件会被跳过，并给出说明
  --keyword 文本              --search 的关键字（默认为空：每个工作簿）
  --dry-run                   试运行：打开所有文件，读取合并时会读取的每个单元格，
                              但不写入、不保存；为每个源文件列出读取的行数、
                              被筛选掉的行、将填入的目标行和单元格数，以及在何处
                              越过目标工作表的最后一行
  --password-file 文件        对每个加密的工作簿依次尝试文件中的每个密码（每行一个），
                              在默认密码之后；密码从不写在命令行上，那里其他用户
                              能看到
  --report 文件.csv           为每个源行写一行：源文件、工作表、源行、写入的目标行
                              或未合并的原因（被筛选掉；出错；未处理：合并在此前
                              停止）；UTF-8 编码，带字节顺序标记
  --help                      显示此帮助

任务的消息输出到标准输出，进度输出到标准错误（在终端上为一行原地刷新）。
退出状态：0 表示任务完成并已保存目标（试运行：合并将会完成），1 表示未完成（未选择
工作表，或出错，原因输出到标准错误），2 表示命令行有误或为空。
</translation>
    </message>
    <message>
        <source>passed over %1: %2</source>
        <translation>已跳过 %1：%2</translation>
    </message>
    <message>
        <source>passed over: %1</source>
        <translation>已跳过：%1</translation>
    </message>
</context>
<context>
    <name>calculation</name>
    <message>
        <source>cannot calculate the formula =%1 in cell %2 of the worksheet &quot;%3&quot;: %4</source>
        <translation>无法计算工作表“%3”中单元格 %2 的公式 =%1：%4</translation>
    </message>
    <message>
        <source>the function %1 is not available</source>
        <translation>不支持函数 %1</translation>
    </message>
    <message>
        <source>the formula cannot be read</source>
        <translation>无法读取该公式</translation>
    </message>
    <message>
        <source>table references are not calculated</source>
        <translation>不计算表格引用</translation>
    </message>
    <message>
        <source>it reads %1, which cannot be calculated: %2</source>
        <translation>它引用的 %1 无法计算：%2</translation>
    </message>
    <message>
        <source>it refers to another workbook or a table</source>
        <translation>它引用了其他工作簿或表格</translation>
    </message>
    <message>
        <source>it refers to itself (a circular reference)</source>
        <translation>它引用了自身（循环引用）</translation>
    </message>
    <message>
        <source>formulas nest too deeply</source>
        <translation>公式嵌套太深</translation>
    </message>
    <message>
        <source>the name %1 cannot be calculated</source>
        <translation>无法计算名称 %1</translation>
    </message>
    <message>
        <source>the name %1 refers to itself</source>
        <translation>名称 %1 引用了自身</translation>
    </message>
    <message>
        <source>%1 takes %2 to %3 arguments</source>
        <translation>%1 需要 %2 到 %3 个参数</translation>
    </message>
    <message>
        <source>COUNTBLANK takes a range</source>
        <translation>COUNTBLANK 需要一个区域</translation>
    </message>
    <message>
        <source>%1: the formulas cannot be calculated: %2</source>
        <translation>%1：无法计算公式：%2</translation>
    </message>
    <message>
        <source>array formulas are not calculated</source>
        <translation>不计算数组公式</translation>
    </message>
    <message>
        <source>SUMPRODUCT over %1 of a range is not calculated</source>
        <translation>不计算对区域取 %1 的 SUMPRODUCT</translation>
    </message>
</context>
<context>
    <name>cfb</name>
    <message>
        <source>damaged compound file: %1</source>
        <translation>复合文件已损坏：%1</translation>
    </message>
    <message>
        <source>a compound-file entry needs a name</source>
        <translation>复合文件的条目需要名称</translation>
    </message>
    <message>
        <source>the entry name &quot;%1&quot; is longer than %2 characters</source>
        <translation>条目名称“%1”超过 %2 个字符</translation>
    </message>
    <message>
        <source>the entry name &quot;%1&quot; holds a character (/ \ : !) that names may not hold</source>
        <translation>条目名称“%1”含有名称中不允许的字符（/ \ : !）</translation>
    </message>
    <message>
        <source>a compound file is version 3 or 4, not %1</source>
        <translation>复合文件的版本应为 3 或 4，而不是 %1</translation>
    </message>
    <message>
        <source>the compound file has no stream &quot;%1&quot;</source>
        <translation>复合文件中没有数据流“%1”</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a storage, not a stream</source>
        <translation>“%1”是存储而不是数据流</translation>
    </message>
    <message>
        <source>two entries of one storage are named &quot;%1&quot;</source>
        <translation>同一存储中有两个条目都名为“%1”</translation>
    </message>
    <message>
        <source>the stream &quot;%1&quot; is damaged and a save would lose it: %2</source>
        <translation>流“%1”已损坏，保存会丢失它：%2</translation>
    </message>
</context>
<context>
    <name>crypto</name>
    <message>
        <source>%1: damaged encryption record (FILEPASS): %2</source>
        <translation>%1：加密记录（FILEPASS）已损坏：%2</translation>
    </message>
    <message>
        <source>the record is too short</source>
        <translation>记录太短</translation>
    </message>
    <message>
        <source>%1: the workbook is encrypted with an unknown method (%2)</source>
        <translation>%1：工作簿的加密方法未知（%2）</translation>
    </message>
    <message>
        <source>%1: the workbook is encrypted with an unknown method (RC4 %2.%3)</source>
        <translation>%1：工作簿的加密方法未知（RC4 %2.%3）</translation>
    </message>
    <message>
        <source>the encryption header&apos;s size is wrong</source>
        <translation>加密头的大小不正确</translation>
    </message>
    <message>
        <source>%1: the workbook is encrypted with an unknown method (algorithm %2, hash %3, %4-bit key)</source>
        <translation>%1：工作簿的加密方法未知（算法 %2，散列 %3，%4 位密钥）</translation>
    </message>
    <message>
        <source>the password verifier is damaged</source>
        <translation>密码校验数据已损坏</translation>
    </message>
    <message>
        <source>the workbook&apos;s password is not known</source>
        <translation>工作簿的密码未知</translation>
    </message>
    <message>
        <source>an encrypted record runs past the end of the workbook</source>
        <translation>加密记录超出了工作簿的末尾</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1: the encrypted workbook is not an Excel 2007+ workbook (.xlsx) once decrypted</source>
        <translation>%1：加密工作簿解密后不是 Excel 2007+ 工作簿（.xlsx）</translation>
    </message>
    <message>
        <source>%1: damaged encryption information: %2</source>
        <translation>%1：加密信息已损坏：%2</translation>
    </message>
    <message>
        <source>%1: the workbook is encrypted with a method this application cannot open (%2)</source>
        <translation>%1：工作簿的加密方法本程序无法打开（%2）</translation>
    </message>
    <message>
        <source>the stream is too short</source>
        <translation>数据流太短</translation>
    </message>
    <message>
        <source>its XML is not well formed</source>
        <translation>其 XML 格式不正确</translation>
    </message>
    <message>
        <source>it has no keyData element</source>
        <translation>缺少 keyData 元素</translation>
    </message>
    <message>
        <source>its salt or hash size is wrong</source>
        <translation>其盐值或散列长度不正确</translation>
    </message>
    <message>
        <source>its key takes more than %1 hashing rounds</source>
        <translation>其密钥需要超过 %1 轮散列运算</translation>
    </message>
    <message>
        <source>the encrypted package is too short</source>
        <translation>加密包太短</translation>
    </message>
    <message>
        <source>the encrypted package says it holds %1 bytes, but holds %2</source>
        <translation>加密包声明有 %1 字节，实际只有 %2 字节</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is password protected, and the password is wrong</source>
        <translation>“%1”有密码保护，密码不正确</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is password protected: a password is needed to open it</source>
        <translation>“%1”有密码保护，需要密码才能打开</translation>
    </message>
</context>
<context>
    <name>html</name>
    <message>
        <source>&quot;%1&quot; is a web page or XML document without a table, not a workbook</source>
        <translation>“%1”是不含表格的网页或 XML 文档，不是工作簿</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a single-file web page without a table, not a workbook</source>
        <translation>“%1”是不含表格的单个文件网页，不是工作簿</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a single-file web page of more than %2 parts, more than this application reads</source>
        <translation>“%1”是超过 %2 个部分的单个文件网页，超出本程序能读取的范围</translation>
    </message>
</context>
<context>
    <name>lock</name>
    <message>
        <source>the lock file of &quot;%1&quot; (%2)</source>
        <translation>“%1”的锁文件（%2）</translation>
    </message>
    <message>
        <source>the lock file of &quot;%1&quot;, held by %2 (%3)</source>
        <translation>“%1”的锁文件，由 %2 占用（%3）</translation>
    </message>
</context>
<context>
    <name>merge</name>
    <message>
        <source>starting the target instance of %1</source>
        <translation>启动 %1 的目标实例</translation>
    </message>
    <message>
        <source>starting the source instance of %1</source>
        <translation>启动 %1 的源实例</translation>
    </message>
    <message>
        <source>opening the target workbook &quot;%1&quot;</source>
        <translation>打开目标工作簿“%1”</translation>
    </message>
    <message>
        <source>activating worksheet %1 of the target workbook</source>
        <translation>激活目标工作簿的第 %1 个工作表</translation>
    </message>
    <message>
        <source>asking the target worksheet for its last row</source>
        <translation>查询目标工作表的最后一行</translation>
    </message>
    <message>
        <source>reading the first target row</source>
        <translation>读取合并数据开始行数</translation>
    </message>
    <message>
        <source>opening source workbook %1 &quot;%2&quot;</source>
        <translation>打开第 %1 个源工作簿“%2”</translation>
    </message>
    <message>
        <source>activating worksheet %1 of source workbook %2 &quot;%3&quot;</source>
        <translation>激活第 %2 个源工作簿“%3”的第 %1 个工作表</translation>
    </message>
    <message>
        <source>reading the source rows for source workbook %1 &quot;%2&quot;</source>
        <translation>为第 %1 个源工作簿“%2”读取提取的行</translation>
    </message>
    <message>
        <source>reading the column that finds occupied target rows</source>
        <translation>读取判断目标行是否为空的列</translation>
    </message>
    <message>
        <source>reading target cell (%1, %2) to skip occupied rows</source>
        <translation>读取目标单元格（%1, %2）以跳过非空行</translation>
    </message>
    <message>
        <source>reading the filter column</source>
        <translation>读取筛选列</translation>
    </message>
    <message>
        <source>reading filter cell (%1, %2) of source workbook %3 &quot;%4&quot;</source>
        <translation>读取第 %3 个源工作簿“%4”的筛选单元格（%1, %2）</translation>
    </message>
    <message>
        <source>reading the copied columns</source>
        <translation>读取要复制的列</translation>
    </message>
    <message>
        <source>reading source cell (%1, %2) of source workbook %3 &quot;%4&quot;</source>
        <translation>读取第 %3 个源工作簿“%4”的单元格（%1, %2）</translation>
    </message>
    <message>
        <source>writing target cell (%1, %2)</source>
        <translation>写入目标单元格（%1, %2）</translation>
    </message>
    <message>
        <source>closing source workbook %1 &quot;%2&quot;</source>
        <translation>关闭第 %1 个源工作簿“%2”</translation>
    </message>
    <message>
        <source>saving the target workbook</source>
        <translation>保存目标工作簿</translation>
    </message>
    <message>
        <source>quitting the target instance</source>
        <translation>退出目标实例</translation>
    </message>
    <message>
        <source>quitting the source instance</source>
        <translation>退出源实例</translation>
    </message>
    <message>
        <source>the target row passed the largest row number %1</source>
        <translation>目标行超过了最大行号 %1</translation>
    </message>
    <message>
        <source>the source column passed the largest column number %1</source>
        <translation>源列超过了最大列号 %1</translation>
    </message>
    <message>
        <source>unknown failure</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1; then %2</source>
        <translation>%1；随后%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid integer</source>
        <translation>“%1”不是有效的整数</translation>
    </message>
</context>
<context>
    <name>oldxls</name>
    <message>
        <source>is an Excel chart or macro sheet, which holds no worksheet</source>
        <translation>是 Excel 图表或宏表，其中没有工作表</translation>
    </message>
    <message>
        <source>damaged file: its first record names no kind of sheet (%1)</source>
        <translation>文件已损坏：其第一条记录未指明任何表类型（%1）</translation>
    </message>
    <message>
        <source>damaged file: record %1 at offset %2 is too short</source>
        <translation>文件已损坏：偏移 %2 处的记录 %1 过短</translation>
    </message>
    <message>
        <source>is an Excel 4.0 workbook without a worksheet</source>
        <translation>是没有工作表的 Excel 4.0 工作簿</translation>
    </message>
</context>
<context>
    <name>spreadsheet</name>
    <message>
        <source>%1.%2 cannot be used as a %3</source>
        <translation>%1.%2 不能作为%3使用</translation>
    </message>
    <message>
        <source>no workbook is open, so it has no worksheets</source>
        <translation>没有打开的工作簿，因此没有工作表</translation>
    </message>
    <message>
        <source>no workbook is open, so there is no active workbook</source>
        <translation>没有打开的工作簿，因此没有活动工作簿</translation>
    </message>
    <message>
        <source>no workbook is open, so there is no active sheet</source>
        <translation>没有打开的工作簿，因此没有活动工作表</translation>
    </message>
    <message>
        <source>the active workbook has no worksheet</source>
        <translation>活动工作簿中没有工作表</translation>
    </message>
    <message>
        <source>cannot open &quot;%1&quot;: not enough memory</source>
        <translation>无法打开“%1”：内存不足</translation>
    </message>
    <message>
        <source>cannot open the workbook: %1</source>
        <translation>无法打开工作簿：%1</translation>
    </message>
    <message>
        <source>cannot open &quot;%1&quot;: nothing was loaded</source>
        <translation>无法打开“%1”：没有读入任何内容</translation>
    </message>
    <message>
        <source>the workbook of this worksheet has been closed</source>
        <translation>此工作表所属的工作簿已关闭</translation>
    </message>
    <message>
        <source>the workbook has been closed</source>
        <translation>工作簿已关闭</translation>
    </message>
    <message>
        <source>worksheet %1 does not exist: the workbook has %2 worksheet(s)</source>
        <translation>第 %1 个工作表不存在：该工作簿只有 %2 个工作表</translation>
    </message>
    <message>
        <source>%1 takes a row and a column, not %2 argument(s)</source>
        <translation>%1 需要行和列两个参数，而不是 %2 个参数</translation>
    </message>
    <message>
        <source>row %1 is outside the sheet&apos;s rows 1 to %2</source>
        <translation>第 %1 行超出了工作表的行范围（1 到 %2）</translation>
    </message>
    <message>
        <source>column %1 is outside the sheet&apos;s columns 1 to %2</source>
        <translation>第 %1 列超出了工作表的列范围（1 到 %2）</translation>
    </message>
    <message>
        <source>%1.%2 takes %3 argument(s), not %4</source>
        <translation>%1.%2 需要 %3 个参数，而不是 %4 个</translation>
    </message>
    <message>
        <source>the application has quit</source>
        <translation>应用程序已退出</translation>
    </message>
    <message>
        <source>a cell cannot hold a number that is not finite</source>
        <translation>单元格不能保存非有限数值</translation>
    </message>
    <message>
        <source>the workbook&apos;s date system has no day for %1</source>
        <translation>工作簿的日期系统中没有与 %1 对应的日期</translation>
    </message>
    <message>
        <source>a cell cannot hold %1</source>
        <translation>单元格不能保存 %1</translation>
    </message>
    <message>
        <source>the worksheet is gone</source>
        <translation>工作表已不存在</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is empty, not a workbook</source>
        <translation>“%1”是空文件，不是工作簿</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a workbook</source>
        <translation>“%1”不是工作簿</translation>
    </message>
    <message>
        <source>no file name given</source>
        <translation>没有给出文件名</translation>
    </message>
    <message>
        <source>&quot;%1&quot; does not exist</source>
        <translation>“%1”不存在</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a workbook</source>
        <translation>“%1”是文件夹，不是工作簿</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file</source>
        <translation>“%1”不是普通文件</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is %2 bytes, larger than any workbook this application opens (%3 bytes)</source>
        <translation>“%1”有 %2 字节，超过本程序能打开的工作簿大小（%3 字节）</translation>
    </message>
    <message>
        <source>Workbooks.Open needs a file name, not %1</source>
        <translation>Workbooks.Open 需要文件名，而不是 %1</translation>
    </message>
    <message>
        <source>workbook %1 is not open: %2 workbook(s) are</source>
        <translation>第 %1 个工作簿未打开：只打开了 %2 个工作簿</translation>
    </message>
    <message>
        <source>cannot save &quot;%1&quot;: %2</source>
        <translation>无法保存“%1”：%2</translation>
    </message>
    <message>
        <source>Workbook.Close cannot save; call save first</source>
        <translation>Workbook.Close 不能保存，请先调用 save</translation>
    </message>
    <message>
        <source>%1 cannot be saved as the merge target: use an .xls or .xlsx target</source>
        <translation>%1不能保存为合并目标：请使用 .xls 或 .xlsx 目标</translation>
    </message>
    <message>
        <source>this build cannot decode %1 text</source>
        <translation>此版本无法解码 %1 文本</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: %2</source>
        <translation>“%1”：%2</translation>
    </message>
    <message>
        <source>a web page</source>
        <translation>网页</translation>
    </message>
    <message>
        <source>an OpenDocument workbook</source>
        <translation>OpenDocument 工作簿</translation>
    </message>
    <message>
        <source>a text file</source>
        <translation>文本文件</translation>
    </message>
    <message>
        <source>an XML Spreadsheet 2003 workbook</source>
        <translation>XML 电子表格 2003 工作簿</translation>
    </message>
    <message>
        <source>the worksheet &quot;%1&quot; cannot be used: %2</source>
        <translation>无法使用工作表“%1”：%2</translation>
    </message>
    <message>
        <source>a text of %1 characters is longer than a cell holds (%2)</source>
        <translation>%1 个字符的文本超过了单元格能保存的长度（%2）</translation>
    </message>
    <message>
        <source>the cell is locked and the worksheet &quot;%1&quot; is protected: unprotect the sheet or unlock the cell</source>
        <translation>单元格已锁定，且工作表“%1”受保护：请撤销工作表保护或解除单元格锁定</translation>
    </message>
    <message>
        <source>an unknown user</source>
        <translation>未知用户</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another program (%2, by %3); if it is not, remove its lock file &quot;%4&quot;</source>
        <translation>“%1”已在另一个程序中打开（%2，用户 %3）；如果并没有打开，请删除其锁文件“%4”</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another program (%2, by %3 on %4); if it is not, remove its lock file &quot;%5&quot;</source>
        <translation>“%1”已在另一个程序中打开（%2，用户 %3，主机 %4）；如果并没有打开，请删除其锁文件“%5”</translation>
    </message>
    <message>
        <source>another run of this program has &quot;%1&quot; open; waiting up to %2 seconds for it to finish</source>
        <translation>本程序的另一次运行正在使用“%1”；最多等待 %2 秒，直到它结束</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open for writing in another instance of this program, so it is opened read-only</source>
        <translation>“%1”已在本程序的另一个实例中以写入方式打开，因此以只读方式打开</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a workbook but %2</source>
        <translation>“%1”不是工作簿，而是%2</translation>
    </message>
    <message>
        <source>a single-file web page</source>
        <translation>单个文件网页</translation>
    </message>
    <message>
        <source>an Excel 2.x, 3.0 or 4.0 file</source>
        <translation>Excel 2.x、3.0 或 4.0 文件</translation>
    </message>
    <message>
        <source>an Excel binary workbook</source>
        <translation>Excel 二进制工作簿</translation>
    </message>
    <message>
        <source>holds more than %1 worksheets, more than this application loads</source>
        <translation>含有超过 %1 个工作表，超出了本程序能载入的数量</translation>
    </message>
</context>
<context>
    <name>text</name>
    <message>
        <source>&quot;%1&quot; is not a workbook (it holds binary data, not text)</source>
        <translation>“%1”不是工作簿（其中是二进制数据，不是文本）</translation>
    </message>
</context>
<context>
    <name>util</name>
    <message>
        <source>cannot write &quot;%1&quot;: %2</source>
        <translation>无法写入“%1”：%2</translation>
    </message>
    <message>
        <source>cannot flush &quot;%1&quot;: %2</source>
        <translation>无法把“%1”写入磁盘：%2</translation>
    </message>
    <message>
        <source>cannot close &quot;%1&quot;: %2</source>
        <translation>无法关闭“%1”：%2</translation>
    </message>
    <message>
        <source>cannot read &quot;%1&quot;: %2</source>
        <translation>无法读取“%1”：%2</translation>
    </message>
    <message>
        <source>cannot open &quot;%1&quot;: %2</source>
        <translation>无法打开“%1”：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a file</source>
        <translation>“%1”是文件夹，不是文件</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is larger than %2 bytes</source>
        <translation>“%1”超过 %2 字节</translation>
    </message>
    <message>
        <source>cannot create &quot;%1&quot;: %2</source>
        <translation>无法创建“%1”：%2</translation>
    </message>
    <message>
        <source>cannot rename &quot;%1&quot;: %2</source>
        <translation>无法重命名“%1”：%2</translation>
    </message>
    <message>
        <source>cannot remove &quot;%1&quot;: %2</source>
        <translation>无法删除“%1”：%2</translation>
    </message>
    <message>
        <source>cannot open folder &quot;%1&quot;: %2</source>
        <translation>无法打开文件夹“%1”：%2</translation>
    </message>
    <message>
        <source>cannot flush folder &quot;%1&quot;: %2</source>
        <translation>无法把文件夹“%1”写入磁盘：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file</source>
        <translation>“%1”不是普通文件</translation>
    </message>
    <message>
        <source>cannot read the symbolic link &quot;%1&quot;: %2</source>
        <translation>无法读取符号链接“%1”：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is on a file system mounted read-only</source>
        <translation>“%1”所在的文件系统以只读方式挂载</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is marked immutable</source>
        <translation>“%1”被标记为不可更改</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is read-only: its permissions or its ACL do not let this user write it</source>
        <translation>“%1”是只读的：其权限或 ACL 不允许当前用户写入</translation>
    </message>
    <message>
        <source>&quot;%1&quot; may not be written: %2</source>
        <translation>不能写入“%1”：%2</translation>
    </message>
    <message>
        <source>cannot give &quot;%1&quot; the owner and group of the file it replaces: %2</source>
        <translation>无法让“%1”沿用被替换文件的所有者和组：%2</translation>
    </message>
    <message>
        <source>cannot give &quot;%1&quot; the ACL of the file it replaces: %2</source>
        <translation>无法让“%1”沿用被替换文件的 ACL：%2</translation>
    </message>
    <message>
        <source>cannot read the ACL of &quot;%1&quot;: %2</source>
        <translation>无法读取“%1”的 ACL：%2</translation>
    </message>
    <message>
        <source>cannot set the permissions of &quot;%1&quot;: %2</source>
        <translation>无法设置“%1”的权限：%2</translation>
    </message>
    <message>
        <source>cannot open &quot;%1&quot; for writing: %2</source>
        <translation>无法以写入方式打开“%1”：%2</translation>
    </message>
    <message>
        <source>cannot create folder &quot;%1&quot;: %2</source>
        <translation>无法创建文件夹“%1”：%2</translation>
    </message>
    <message>
        <source>cannot lock &quot;%1&quot;: %2</source>
        <translation>无法锁定“%1”：%2</translation>
    </message>
    <message>
        <source>cannot read the extended attributes of &quot;%1&quot;: %2</source>
        <translation>无法读取“%1”的扩展属性：%2</translation>
    </message>
    <message>
        <source>cannot give &quot;%1&quot; the extended attribute %2 of the file it replaces: %3</source>
        <translation>无法让“%1”沿用被替换文件的扩展属性 %2：%3</translation>
    </message>
    <message>
        <source>the target was changed on disk since it was opened (&quot;%1&quot;)</source>
        <translation>目标文件在打开之后已在磁盘上被更改（“%1”）</translation>
    </message>
    <message>
        <source>cannot write &quot;%1&quot; in place: there is no folder to keep a copy of its old content in</source>
        <translation>无法原地写入“%1”：没有可以保存其旧内容副本的文件夹</translation>
    </message>
    <message>
        <source>%1; the old content of &quot;%2&quot; is kept in &quot;%3&quot;</source>
        <translation>%1；“%2”的旧内容保存在“%3”</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a loop of symbolic links, or a chain of more than %2</source>
        <translation>“%1”是符号链接的循环，或超过 %2 个链接的链</translation>
    </message>
    <message>
        <source>the symbolic link &quot;%1&quot; is empty</source>
        <translation>符号链接“%1”为空</translation>
    </message>
    <message>
        <source>the symbolic link &quot;%1&quot; leads to &quot;%2&quot;, which does not exist</source>
        <translation>符号链接“%1”指向的“%2”不存在</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is in use by another run of this program; gave up after waiting %2 seconds</source>
        <translation>“%1”正被本程序的另一次运行使用；已等待 %2 秒，放弃</translation>
    </message>
</context>
<context>
    <name>window</name>
    <message>
        <source>Waiting for another run of this program to finish...</source>
        <translation>正在等待本程序的另一个运行结束……</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is password protected. Enter the password to open it:</source>
        <translation>“%1”有密码保护，请输入打开密码：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>xls</name>
    <message>
        <source>array constants are not calculated</source>
        <translation>不计算数组常量</translation>
    </message>
    <message>
        <source>it refers to a range across several sheets</source>
        <translation>它引用了跨多个工作表的区域</translation>
    </message>
    <message>
        <source>it refers to another workbook</source>
        <translation>它引用了其他工作簿</translation>
    </message>
    <message>
        <source>it uses a name the file does not define</source>
        <translation>它使用了文件中未定义的名称</translation>
    </message>
    <message>
        <source>it uses an add-in function or an external name</source>
        <translation>它使用了加载项函数或外部名称</translation>
    </message>
    <message>
        <source>it uses function number %1, which is not calculated</source>
        <translation>它使用了编号为 %1 的函数，该函数不参与计算</translation>
    </message>
    <message>
        <source>the formula&apos;s tokens are damaged</source>
        <translation>公式的标记已损坏</translation>
    </message>
    <message>
        <source>the formula holds a token (%1) that is not calculated</source>
        <translation>公式中含有不参与计算的标记（%1）</translation>
    </message>
    <message>
        <source>damaged workbook stream: record header at offset %1 runs past the stream end</source>
        <translation>工作簿数据流已损坏：偏移 %1 处的记录头超出了数据流末尾</translation>
    </message>
    <message>
        <source>damaged workbook stream: the substream at offset %1 has no end-of-file record</source>
        <translation>工作簿数据流已损坏：偏移 %1 处的子数据流没有结束记录</translation>
    </message>
    <message>
        <source>damaged workbook stream: no beginning-of-file record at offset %1</source>
        <translation>工作簿数据流已损坏：偏移 %1 处没有开始记录</translation>
    </message>
    <message>
        <source>damaged workbook stream: a string runs past the end of its records</source>
        <translation>工作簿数据流已损坏：字符串超出了其记录的末尾</translation>
    </message>
    <message>
        <source>the workbook has too many cell formats to add a date format</source>
        <translation>工作簿中的单元格格式太多，无法再添加日期格式</translation>
    </message>
    <message>
        <source>%1: an Excel 5.0/95 (BIFF5) workbook cannot be saved; save it as an Excel 97-2003 workbook first</source>
        <translation>%1：无法保存 Excel 5.0/95（BIFF5）工作簿，请先将其另存为 Excel 97-2003 工作簿</translation>
    </message>
    <message>
        <source>%1: damaged compound file: %2</source>
        <translation>%1：复合文件已损坏：%2</translation>
    </message>
    <message>
        <source>%1: the file holds no workbook (no &quot;Workbook&quot; or &quot;Book&quot; stream)</source>
        <translation>%1：文件中没有工作簿（没有“Workbook”或“Book”数据流）</translation>
    </message>
    <message>
        <source>%1: not an Excel workbook</source>
        <translation>%1：不是 Excel 工作簿</translation>
    </message>
    <message>
        <source>damaged workbook stream: record %1 at offset %2 %3</source>
        <translation>工作簿数据流已损坏：偏移 %2 处的记录 %1：%3</translation>
    </message>
    <message>
        <source>%1: an Excel 2, 3 or 4 workbook (BIFF2-4) is not supported</source>
        <translation>%1：不支持 Excel 2、3 或 4 工作簿（BIFF2-4）</translation>
    </message>
    <message>
        <source>%1: the workbook stream does not start with a BOF record</source>
        <translation>%1：工作簿数据流不是以 BOF 记录开始的</translation>
    </message>
    <message>
        <source>%1: unsupported BIFF version %2</source>
        <translation>%1：不支持的 BIFF 版本 %2</translation>
    </message>
    <message>
        <source>%1: the workbook stream does not start with workbook globals</source>
        <translation>%1：工作簿数据流不是以工作簿全局部分开始的</translation>
    </message>
    <message>
        <source>damaged workbook stream: the workbook globals have no EOF record</source>
        <translation>工作簿数据流已损坏：工作簿全局部分没有 EOF 记录</translation>
    </message>
    <message>
        <source>%1: the workbook is encrypted (password protected)</source>
        <translation>%1：工作簿已加密（有密码保护）</translation>
    </message>
    <message>
        <source>damaged workbook stream: two sheets start at the same offset</source>
        <translation>工作簿数据流已损坏：两个工作表从同一偏移开始</translation>
    </message>
    <message>
        <source>damaged workbook stream: the shared string table holds %1 of its %2 strings</source>
        <translation>工作簿数据流已损坏：共享字符串表只有 %2 个字符串中的 %1 个</translation>
    </message>
    <message>
        <source>damaged workbook stream: sheets overlap at offset %1</source>
        <translation>工作簿数据流已损坏：工作表在偏移 %1 处重叠</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>an Excel 95 (BIFF5) workbook cannot be saved</source>
        <translation>无法保存 Excel 95（BIFF5）工作簿</translation>
    </message>
    <message>
        <source>a text of %1 characters is longer than a cell holds (%2)</source>
        <translation>%1 个字符的文本超过了单元格能保存的长度（%2）</translation>
    </message>
    <message>
        <source>cell row %1, column %2 lies outside an Excel 97-2003 sheet</source>
        <translation>第 %1 行第 %2 列的单元格超出了 Excel 97-2003 工作表的范围</translation>
    </message>
    <message>
        <source>damaged workbook stream: record %1 at offset %2 claims %3 bytes, beyond the stream end</source>
        <translation>工作簿数据流已损坏：偏移 %2 处的记录 %1 声明有 %3 字节，超出了数据流末尾</translation>
    </message>
    <message>
        <source>the workbook file changed on disk since it was opened</source>
        <translation>工作簿文件在打开后已被改动</translation>
    </message>
    <message>
        <source>%1: the file was cut short since it was opened</source>
        <translation>%1：文件在打开后被截短</translation>
    </message>
    <message>
        <source>damaged workbook stream: a record header at offset %1 is cut off</source>
        <translation>工作簿数据流已损坏：偏移 %1 处的记录头不完整</translation>
    </message>
</context>
<context>
    <name>xlsb</name>
    <message>
        <source>the record at offset %1 is cut off in its type</source>
        <translation>偏移 %1 处的记录在其类型处被截断</translation>
    </message>
    <message>
        <source>the record at offset %1 is cut off in its size</source>
        <translation>偏移 %1 处的记录在其长度处被截断</translation>
    </message>
    <message>
        <source>the record at offset %1 has a type longer than %2 bytes</source>
        <translation>偏移 %1 处的记录的类型超过 %2 个字节</translation>
    </message>
    <message>
        <source>the record at offset %1 has a size longer than %2 bytes</source>
        <translation>偏移 %1 处的记录的长度超过 %2 个字节</translation>
    </message>
    <message>
        <source>record %1 at offset %2 runs past the end of the part</source>
        <translation>偏移 %2 处的记录 %1 超出了部件的末尾</translation>
    </message>
    <message>
        <source>record %1 at offset %2 %3</source>
        <translation>偏移 %2 处的记录 %1 %3</translation>
    </message>
    <message>
        <source>is too short</source>
        <translation>过短</translation>
    </message>
    <message>
        <source>has a text longer than the record</source>
        <translation>含有比记录更长的文本</translation>
    </message>
    <message>
        <source>is no binary workbook: its package has no binary workbook part</source>
        <translation>不是二进制工作簿：其包中没有二进制工作簿部件</translation>
    </message>
    <message>
        <source>damaged part %1: %2</source>
        <translation>部件 %1 已损坏：%2</translation>
    </message>
    <message>
        <source>is no readable sheet entry</source>
        <translation>不是可读的工作表条目</translation>
    </message>
    <message>
        <source>holds a cell before any row</source>
        <translation>在任何行之前就含有单元格</translation>
    </message>
    <message>
        <source>refers to a shared string that does not exist</source>
        <translation>引用了不存在的共享字符串</translation>
    </message>
    <message>
        <source>the workbook lists more than %1 sheets, more than this application loads</source>
        <translation>工作簿列出了超过 %1 个工作表，超出了本程序能载入的数量</translation>
    </message>
    <message>
        <source>holds more than %1 shared strings, more than this application loads</source>
        <translation>含有超过 %1 个共享字符串，超出了本程序能载入的数量</translation>
    </message>
</context>
<context>
    <name>xlsx</name>
    <message>
        <source>the workbook has too many cell formats to add a date format</source>
        <translation>工作簿中的单元格格式太多，无法再添加日期格式</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>cannot start compressing a part</source>
        <translation>无法开始压缩部件</translation>
    </message>
    <message>
        <source>cannot compress a part</source>
        <translation>无法压缩部件</translation>
    </message>
    <message>
        <source>the saved package would need zip64</source>
        <translation>保存的包需要 zip64 格式</translation>
    </message>
    <message>
        <source>%1: the package has no part %2</source>
        <translation>%1：包中没有部件 %2</translation>
    </message>
    <message>
        <source>%1: cannot find %2</source>
        <translation>%1：找不到 %2</translation>
    </message>
    <message>
        <source>%1: cannot read %2 (%3)</source>
        <translation>%1：无法读取 %2（%3）</translation>
    </message>
    <message>
        <source>%1: damaged zip entry %2 (%3)</source>
        <translation>%1：zip 条目 %2 已损坏（%3）</translation>
    </message>
    <message>
        <source>%1: the file became shorter while it was open</source>
        <translation>%1：文件在打开期间变短了</translation>
    </message>
    <message>
        <source>%1: the zip entry %2 decompresses to more than its declared size; refused</source>
        <translation>%1：zip 条目 %2 解压后超过其声明的大小，已拒绝</translation>
    </message>
    <message>
        <source>%1: the zip entry %2 is shorter than declared</source>
        <translation>%1：zip 条目 %2 比声明的短</translation>
    </message>
    <message>
        <source>%1: out of memory for the save</source>
        <translation>%1：保存时内存不足</translation>
    </message>
    <message>
        <source>%1: cannot prepare the save (%2)</source>
        <translation>%1：无法准备保存（%2）</translation>
    </message>
    <message>
        <source>%1: cannot save (%2: %3)</source>
        <translation>%1：无法保存（%2：%3）</translation>
    </message>
    <message>
        <source>%1: cannot read back the saved archive</source>
        <translation>%1：无法读回已保存的压缩包</translation>
    </message>
    <message>
        <source>the workbook names its part %1, which the file lacks</source>
        <translation>工作簿指定了部件 %1，但文件中没有该部件</translation>
    </message>
    <message>
        <source>the workbook names no part for it (relationship %1)</source>
        <translation>工作簿没有为它指定部件（关系 %1）</translation>
    </message>
    <message>
        <source>a compressed part does not decompress</source>
        <translation>压缩的部件无法解压</translation>
    </message>
</context>
</TS>
