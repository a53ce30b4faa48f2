#include "db/results/cellcopy.h"

#include "db/results/celltext.h"
#include "engine/results/resultcache.h"

#include <QMimeData>

#include <algorithm>
#include <cassert>

namespace {

const QString blobType = QStringLiteral("application/octet-stream");

// The distinct rows that the selection covers, in order.
std::vector<int> coveredRows(const QItemSelection& selection)
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The columns of columnOrder that the selection covers, in that order.
std::vector<int> coveredColumns(const QItemSelection& selection, const std::vector<int>& columnOrder)
{
    std::vector<int> columns;
    for (int column : columnOrder) {
        const bool covered = std::any_of(selection.begin(), selection.end(), [column](const auto& range) {
            return range.left() <= column && column <= range.right();
        });
        if (covered)
            columns.push_back(column);
    }
    return columns;
}

bool selected(const QItemSelection& selection, int row, int column)
{
    return selection.size() == 1
        || std::any_of(selection.begin(), selection.end(),
                       [&](const auto& range) { return range.contains(row, column, QModelIndex()); });
}

// A field of a tab-separated line: quoted when it holds a tab, a line break
// or starts with a quote, with its quotes doubled.
QString field(QString text)
{
    const bool plain = !text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r')
        && !text.startsWith(u'"');
    if (plain)
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

std::unique_ptr<QMimeData> copyOne(ResultCache& result, int row, int column)
{
    auto data = std::make_unique<QMimeData>();
    const engine::Value value = result.value(std::size_t(row), column);
    if (value.type == engine::ValueType::Blob)
        data->setData(blobType, QByteArray(value.bytes.data(), qsizetype(value.bytes.size())));
    data->setText(celltext::whole(value));
    return data;
}

} // namespace

std::unique_ptr<QMimeData> copyCells(ResultCache& result, const QItemSelection& selection,
                                     const std::vector<int>& columnOrder)
{
    const std::vector<int> rows = coveredRows(selection);
    const std::vector<int> columns = coveredColumns(selection, columnOrder);
    if (rows.empty() || columns.empty())
        return nullptr;
    assert(std::size_t(rows.back()) < result.rowCount());
    if (rows.size() == 1 && columns.size() == 1)
        return copyOne(result, rows.front(), columns.front());

    QStringList fields;
    for (int column : columns)
        fields.append(field(QString::fromStdString(result.columns()[std::size_t(column)].name)));
    QString text = fields.join(u'\t') + u'\n';
    for (int row : rows) {
        fields.clear();
        for (int column : columns) {
            const bool wanted = selected(selection, row, column);
            fields.append(wanted ? field(celltext::whole(result.value(std::size_t(row), column))) : QString());
        }
        text += fields.join(u'\t') + u'\n';
    }
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}
