// The production credits of the report in two rows of three: production, shoot day and camera;
// location, operator and notes. Every keystroke and date step writes the whole production
// information back to the scan store at once.
#pragma once

#include <QWidget>

class QDateEdit;
class QLineEdit;

namespace kb {

class ScanStore;

class CompactProductionFormView : public QWidget {
    Q_OBJECT
public:
    explicit CompactProductionFormView(ScanStore& store, QWidget* parent = nullptr);

    QLineEdit* field(const QString& placeholder) const;
    QDateEdit* shootDay() const { return shootDay_; }

private:
    void refresh();

    ScanStore& store_;
    QList<QLineEdit*> fields_;
    QDateEdit* shootDay_;
};

} // namespace kb
