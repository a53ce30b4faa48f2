<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>LoginDialog</name>
    <message>
        <source>Database Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoticeText</name>
    <message>
        <source>%1 ms</source>
        <translation>%1 мс</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 с</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 мин %2 с</translation>
    </message>
    <message>
        <source>no rows</source>
        <translation>нет строк</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 строка</translation>
    </message>
    <message numerus="yes">
        <source>%1 rows</source>
        <translation>
            <numerusform>%1 строка</numerusform>
            <numerusform>%1 строки</numerusform>
            <numerusform>%1 строк</numerusform>
        </translation>
    </message>
    <message>
        <source>no rows inserted</source>
        <translation>ни одной строки не вставлено</translation>
    </message>
    <message>
        <source>1 row inserted</source>
        <translation>вставлена 1 строка</translation>
    </message>
    <message numerus="yes">
        <source>%1 rows inserted</source>
        <translation>
            <numerusform>вставлена %1 строка</numerusform>
            <numerusform>вставлены %1 строки</numerusform>
            <numerusform>вставлено %1 строк</numerusform>
        </translation>
    </message>
    <message>
        <source>no rows matched</source>
        <translation>ни одна строка не подошла</translation>
    </message>
    <message>
        <source>1 row changed</source>
        <translation>изменена 1 строка</translation>
    </message>
    <message numerus="yes">
        <source>%1 rows changed</source>
        <translation>
            <numerusform>изменена %1 строка</numerusform>
            <numerusform>изменены %1 строки</numerusform>
            <numerusform>изменено %1 строк</numerusform>
        </translation>
    </message>
    <message>
        <source>1 row deleted</source>
        <translation>удалена 1 строка</translation>
    </message>
    <message numerus="yes">
        <source>%1 rows deleted</source>
        <translation>
            <numerusform>удалена %1 строка</numerusform>
            <numerusform>удалены %1 строки</numerusform>
            <numerusform>удалено %1 строк</numerusform>
        </translation>
    </message>
    <message>
        <source>1 row copied</source>
        <translation>скопирована 1 строка</translation>
    </message>
    <message numerus="yes">
        <source>%1 rows copied</source>
        <translation>
            <numerusform>скопирована %1 строка</numerusform>
            <numerusform>скопированы %1 строки</numerusform>
            <numerusform>скопировано %1 строк</numerusform>
        </translation>
    </message>
    <message>
        <source>table created</source>
        <translation>таблица создана</translation>
    </message>
    <message>
        <source>view created</source>
        <translation>представление создано</translation>
    </message>
    <message>
        <source>index created</source>
        <translation>индекс создан</translation>
    </message>
    <message>
        <source>trigger created</source>
        <translation>триггер создан</translation>
    </message>
    <message>
        <source>table dropped</source>
        <translation>таблица удалена</translation>
    </message>
    <message>
        <source>view dropped</source>
        <translation>представление удалено</translation>
    </message>
    <message>
        <source>index dropped</source>
        <translation>индекс удалён</translation>
    </message>
    <message>
        <source>trigger dropped</source>
        <translation>триггер удалён</translation>
    </message>
    <message>
        <source>table altered</source>
        <translation>таблица изменена</translation>
    </message>
    <message>
        <source>done</source>
        <translation>выполнено</translation>
    </message>
    <message>
        <source>%1 in %2</source>
        <comment>what a statement did, in how long</comment>
        <translation>%1 за %2</translation>
    </message>
    <message>
        <source>reading… %1</source>
        <translation>чтение… %1</translation>
    </message>
    <message>
        <source>running… Esc cancels</source>
        <translation>выполняется… Esc — отмена</translation>
    </message>
    <message>
        <source>%1, reading stopped</source>
        <translation>%1, чтение остановлено</translation>
    </message>
    <message>
        <source>saving… %1</source>
        <translation>сохранение… %1</translation>
    </message>
    <message>
        <source>1 row saved to %1</source>
        <translation>сохранена 1 строка в %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 rows saved to %2</source>
        <translation>
            <numerusform>сохранена %1 строка в %2</numerusform>
            <numerusform>сохранено %1 строки в %2</numerusform>
            <numerusform>сохранено %1 строк в %2</numerusform>
        </translation>
    </message>
    <message>
        <source>saving stopped; no file written</source>
        <translation>сохранение остановлено, файл не записан</translation>
    </message>
    <message>
        <source>saving failed; the file is as it was</source>
        <translation>сохранить не удалось, файл остался прежним</translation>
    </message>
    <message>
        <source>%1 so far</source>
        <translation>прочитано пока: %1</translation>
    </message>
    <message>
        <source>%1 · first screen in %2</source>
        <translation>%1 · первый экран за %2</translation>
    </message>
    <message>
        <source>cancelled after %1</source>
        <translation>отменено через %1</translation>
    </message>
    <message>
        <source>failed after %1</source>
        <translation>ошибка через %1</translation>
    </message>
    <message>
        <source>SQLite table</source>
        <translation>таблица SQLite</translation>
    </message>
    <message>
        <source>SQLite view</source>
        <translation>представление SQLite</translation>
    </message>
    <message>
        <source>no table format</source>
        <translation>не таблица</translation>
    </message>
    <message>
        <source>PostgreSQL table</source>
        <translation>таблица PostgreSQL</translation>
    </message>
    <message>
        <source>PostgreSQL view</source>
        <translation>представление PostgreSQL</translation>
    </message>
    <message>
        <source>Tables of the database:</source>
        <translation>Таблицы базы данных:</translation>
    </message>
    <message>
        <source>The folder holds no tables.</source>
        <translation>В папке нет таблиц.</translation>
    </message>
    <message>
        <source>Tables of the folder:</source>
        <translation>Таблицы папки:</translation>
    </message>
    <message>
        <source>%1 — %2, %3</source>
        <translation>%1 — %2, %3</translation>
    </message>
    <message>
        <source>%1 — %2: %3</source>
        <translation>%1 — %2: %3</translation>
    </message>
    <message numerus="yes">
        <source>and %1 more</source>
        <translation>
            <numerusform>и ещё %1</numerusform>
            <numerusform>и ещё %1</numerusform>
            <numerusform>и ещё %1</numerusform>
        </translation>
    </message>
    <message>
        <source>new connection: transaction and session settings lost</source>
        <translation>новое соединение: транзакция и настройки сеанса потеряны</translation>
    </message>
    <message numerus="yes">
        <source>%1 statements in %2</source>
        <translation>
            <numerusform>%1 оператор за %2</numerusform>
            <numerusform>%1 оператора за %2</numerusform>
            <numerusform>%1 операторов за %2</numerusform>
        </translation>
    </message>
    <message>
        <source>header: no</source>
        <translation>заголовок: нет</translation>
    </message>
    <message>
        <source>header: %1 lines</source>
        <translation>заголовок: %1 строки</translation>
    </message>
    <message>
        <source>delimiter: %1</source>
        <translation>разделитель: %1</translation>
    </message>
    <message>
        <source>blanks</source>
        <translation>пробел</translation>
    </message>
    <message>
        <source>semicolon</source>
        <translation>точка с запятой</translation>
    </message>
    <message>
        <source>tab</source>
        <translation>табуляция</translation>
    </message>
    <message>
        <source>comma</source>
        <translation>запятая</translation>
    </message>
    <message>
        <source>blanks after the delimiter skipped</source>
        <translation>пробелы после разделителя пропущены</translation>
    </message>
    <message>
        <source>description line at the top skipped</source>
        <translation>строка описания вверху пропущена</translation>
    </message>
    <message>
        <source>totals line at the end skipped</source>
        <translation>итог в конце пропущен</translation>
    </message>
    <message>
        <source>%1 (%2 corrects it)</source>
        <comment>what was guessed of a file, and its override file</comment>
        <translation>%1 (исправляется в %2)</translation>
    </message>
</context>
<context>
    <name>Script</name>
    <message>
        <source>The script stopped at statement %1 of %2 (line %3).</source>
        <translation>Сценарий остановлен на операторе %1 из %2 (строка %3).</translation>
    </message>
    <message>
        <source>The script was cancelled after statement %1 of %2 (line %3)</source>
        <translation>Сценарий отменён после оператора %1 из %2 (строка %3)</translation>
    </message>
</context>
<context>
    <name>StatementHistory</name>
    <message>
        <source>history not kept: cannot write &apos;%1&apos;: %2</source>
        <translation>история не сохраняется: не удаётся записать &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>ResultSave</name>
    <message>
        <source>There is no result to save</source>
        <translation>Нет результата для сохранения</translation>
    </message>
    <message>
        <source>The reading of this result stopped before its end, so it cannot be saved whole; run the statement again to save it</source>
        <translation>Чтение этого результата остановлено до его конца, поэтому целиком его не сохранить; чтобы сохранить, выполните запрос снова</translation>
    </message>
</context>
<context>
    <name>SaveDialog</name>
    <message>
        <source>Save the result</source>
        <translation>Сохранить результат</translation>
    </message>
    <message>
        <source>Comma-separated (*.csv)</source>
        <translation>Через запятую (*.csv)</translation>
    </message>
    <message>
        <source>Tab-separated (*.tsv)</source>
        <translation>Через табуляцию (*.tsv)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
</context>
<context>
    <name>Translation</name>
    <message>
        <source>en_US</source>
        <comment>the locale of this translation</comment>
        <translation>ru_RU</translation>
    </message>
</context>
</TS>
