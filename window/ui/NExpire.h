// The link expiry picker: a small modal sheet with a date and time, a live
// text that says how long the link will stay valid from now, an optional
// note, and OK. Closing it answers 0, and the links are not made.
#pragma once

#include <QDialog>

#include <cstdint>

class QDateTimeEdit;
class QLabel;

namespace seams {
class Strings;
}

class NExpire final : public QDialog {
    Q_OBJECT
public:
    NExpire(const seams::Strings& strings, bool showMessage, QWidget* parent = nullptr);

    // Runs the picker modally: the chosen moment in seconds since 1970, or 0.
    static std::int64_t GetExpirationTime(const seams::Strings& strings, bool showMessage, QWidget* parent);

    // The moment chosen now, in seconds since 1970.
    double ChosenSince1970() const;
    QDateTimeEdit* DatePicker() const { return fDate; }
    QLabel* TimeLeft() const { return fCalcTime; }

private:
    void DateDidChange();

    const seams::Strings& fStrings;
    QLabel* fMessage = nullptr;
    QLabel* fCalcTime = nullptr;
    QDateTimeEdit* fDate = nullptr;
};
