// Sorting and searching helpers of the interface layer's lists and URLs.
#pragma once

#include <QString>
#include <QUrl>

#include <cstddef>

namespace NCollections {

// Compares the last components of the two URLs' paths, exactly (no case
// folding): below 0, 0 or above 0, for sorting.
int PathNameCompare(const QUrl& a, const QUrl& b);

// Compares two styled texts (a QTextDocumentFragment, a QTextDocument:
// anything with toPlainText()) by their plain strings alone, exactly as
// strings compare: below 0, 0 or above 0, for sorting.
template <class Styled>
int StyledTextCompare(const Styled& a, const Styled& b) {
    return QString::compare(a.toPlainText(), b.toPlainText(), Qt::CaseSensitive);
}

// The index of the first element equal to `object` by either side's
// equality (element == object, or object == element); -1 when none. Either
// test is enough because some element types compare equal one way only.
template <class List, class T>
qsizetype IndexOfObject(const List& list, const T& object) {
    qsizetype index = 0;
    for (const auto& element : list) {
        if (element == object || object == element) return index;
        ++index;
    }
    return -1;
}

template <class List, class T>
bool ContainsObject(const List& list, const T& object) {
    return IndexOfObject(list, object) >= 0;
}

// The first element, or null for an empty list.
template <class List>
auto FirstObject(const List& list) -> decltype(&*list.begin()) {
    return list.begin() == list.end() ? nullptr : &*list.begin();
}

}  // namespace NCollections
