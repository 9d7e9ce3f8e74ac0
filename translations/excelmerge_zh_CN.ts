<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
  --dry-run                   open everything and read every cell the run would read, but
                              write nothing and save nothing; print for each source the
                              rows read, the rows the filter leaves out, the target rows
                              and cells it would fill, and where it would pass the target
                              worksheet&apos;s last row
  --report FILE.csv           write one line per source row: source, sheet, source row,
                              the target row it went to or why it was left out (filtered,
                              failed, skipped past: the run stopped before it); UTF-8
                              with a byte order mark
  --help                      show this text

Messages of the job are printed on standard output, progress on standard error (one line
rewritten in place on a terminal). Exit status: 0 when the job completed and saved the
target (a dry run: when the run would complete), 1 when it did not (no worksheet chosen,
or a failure, whose reason is printed on standard error), 2 for a wrong command line.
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
  --dry-run                   试运行：打开所有文件，读取合并时会读取的每个单元格，
                              但不写入、不保存；为每个源文件列出读取的行数、
                              被筛选掉的行、将填入的目标行和单元格数，以及在何处
                              越过目标工作表的最后一行
  --report 文件.csv           为每个源行写一行：源文件、工作表、源行、写入的目标行
                              或未合并的原因（被筛选掉；出错；未处理：合并在此前
                              停止）；UTF-8 编码，带字节顺序标记
  --help                      显示此帮助

任务的消息输出到标准输出，进度输出到标准错误（在终端上为一行原地刷新）。
退出状态：0 表示任务完成并已保存目标（试运行：合并将会完成），1 表示未完成（未选择
工作表，或出错，原因输出到标准错误），2 表示命令行有误。
</translation>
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
        <source>filtered</source>
        <translation>被筛选掉</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>出错</translation>
    </message>
    <message>
        <source>skipped past</source>
        <translation>未处理（合并在此前停止）</translation>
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
</TS>
