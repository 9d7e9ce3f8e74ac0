#include "sources/SourceListBox.h"

#include <QItemSelectionModel>
#include <QListWidget>

#include "util/PathText.h"

namespace sources {

int ListBoxSourceList::Count() const {
    return box_.count();
}

std::string ListBoxSourceList::Item(int index) const {
    return util::PathFromQString(Text(index));
}

void ListBoxSourceList::Clear() {
    box_.clear();
}

namespace {

// An entry shows its path readably and keeps the path itself beside it.
constexpr int kPathRole = Qt::UserRole;

QString PathOf(const QListWidgetItem& item) {
    const QVariant path = item.data(kPathRole);
    return path.isValid() ? path.toString() : item.text();
}

void SetPath(QListWidgetItem& item, const QString& path) {
    item.setText(util::ReadablePath(path));
    item.setData(kPathRole, path);
}

}  // namespace

QString ListBoxSourceList::Text(int index) const {
    const QListWidgetItem* item = box_.item(index);
    return item != nullptr ? PathOf(*item) : QString();
}

QStringList ListBoxSourceList::Texts() const {
    QStringList texts;
    for (int i = 0; i < box_.count(); ++i)
        texts.append(PathOf(*box_.item(i)));
    return texts;
}

void ListBoxSourceList::Replace(int index, const QString& text) {
    if (QListWidgetItem* item = box_.item(index))
        SetPath(*item, text);
}

void ListBoxSourceList::Append(const QString& text) {
    auto* item = new QListWidgetItem;
    SetPath(*item, text);
    box_.addItem(item);
}

void ListBoxSourceList::Delete(int index) {
    const bool wasSelected = SelectedIndex() == index;
    delete box_.takeItem(index);
    // The view would hand the selection on to the next entry.
    if (wasSelected)
        box_.setCurrentItem(nullptr);
}

int ListBoxSourceList::SelectedIndex() const {
    const QModelIndexList rows = box_.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBoxSourceList::Select(int index) {
    box_.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    if (QListWidgetItem* item = box_.item(index))
        box_.scrollToItem(item);
}

void RemoveSelectedEntry(ListBoxSourceList& list) {
    const int i = list.SelectedIndex();
    if (i == -1)
        return;
    list.Delete(i);
}

// A move exchanges the texts of two neighbours and the selection follows the moved entry.
static void ExchangeWithNeighbour(ListBoxSourceList& list, int i, int neighbour) {
    const QString a = list.Text(i);
    const QString b = list.Text(neighbour);
    list.Replace(i, b);
    list.Replace(neighbour, a);
    list.Select(neighbour);
}

void MoveSelectedEntryUp(ListBoxSourceList& list) {
    const int i = list.SelectedIndex();
    if (i <= 0)
        return;
    ExchangeWithNeighbour(list, i, i - 1);
}

void MoveSelectedEntryDown(ListBoxSourceList& list) {
    const int i = list.SelectedIndex();
    if (i == -1 || i >= list.Count() - 1)
        return;
    ExchangeWithNeighbour(list, i, i + 1);
}

void AppendDroppedPaths(ListBoxSourceList& list, const QStringList& fileList) {
    for (qsizetype i = fileList.size() - 1; i >= 0; --i)
        list.Append(fileList.at(i));
}

}  // namespace sources
