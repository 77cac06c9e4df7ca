// The compact production form of the bottom bar.
#include "Views/CompactProductionFormView.h"

#include "Stores/ScanStore.h"
#include "Views/Theme.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace kb {

namespace {

// A line edit with a minimum and an ideal width of its own.
class SizedLineEdit : public QLineEdit {
public:
    SizedLineEdit(const QString& placeholder, int minimum, int ideal, QWidget* parent)
        : QLineEdit(parent), ideal_(ideal) {
        setPlaceholderText(placeholder);
        setAccessibleName(placeholder);
        setObjectName(QStringLiteral("productionField.") + placeholder);
        setMinimumWidth(minimum);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {ideal_, QLineEdit::sizeHint().height()}; }

private:
    int ideal_;
};

// The cell of the shoot day: caption and date picker.
class SizedCell : public QWidget {
public:
    SizedCell(int minimum, int ideal, QWidget* parent) : QWidget(parent), minimum_(minimum), ideal_(ideal) {}
    // Never narrower than its caption and date need: a large font widens the cell.
    QSize minimumSizeHint() const override {
        return {std::max(minimum_, QWidget::sizeHint().width()), QWidget::minimumSizeHint().height()};
    }
    QSize sizeHint() const override {
        return {std::max(ideal_, QWidget::sizeHint().width()), QWidget::sizeHint().height()};
    }

private:
    int minimum_;
    int ideal_;
};

// The shoot day's date field. Tab leaves it for the next field, as from any other field, rather
// than walking its day, month and year; the arrow keys move between those.
class DateField : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QDate localDate(TimePoint time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

// The same moment of the day on another date: only the date is edited here.
TimePoint onDate(TimePoint time, QDate date) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    const QDateTime moved(date, QDateTime::fromMSecsSinceEpoch(ms.count()).time());
    return TimePoint{} + std::chrono::milliseconds(moved.toMSecsSinceEpoch()) +
           (time.time_since_epoch() - ms);
}

} // namespace

CompactProductionFormView::CompactProductionFormView(ScanStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("compactProductionForm"));
    struct Field {
        const char* placeholder;
        std::string ProductionInfo::*member;
        int minimum, ideal, row, column;
    };
    static const Field fieldTable[] = {
        {"Production", &ProductionInfo::production, 120, 220, 0, 0},
        {"Camera", &ProductionInfo::camera, 150, 280, 0, 2},
        {"Location", &ProductionInfo::location, 120, 220, 1, 0},
        {"Operator / DP", &ProductionInfo::operatorName, 120, 220, 1, 1},
        {"Notes", &ProductionInfo::notes, 120, 260, 1, 2},
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    for (const Field& f : fieldTable) {
        auto* edit = new SizedLineEdit(QString::fromLatin1(f.placeholder), f.minimum, f.ideal, this);
        grid->addWidget(edit, f.row, f.column, Qt::AlignLeft | Qt::AlignVCenter);
        fields_ << edit;
        const auto member = f.member;
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            ProductionInfo production = store_.production();
            production.*member = text.toStdString();
            store_.setProduction(std::move(production));
        });
    }

    auto* dayCell = new SizedCell(126, 150, this);
    auto* dayRow = new QHBoxLayout(dayCell);
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("Shoot Day"), dayCell);
    ui::setTextStyle(caption, ui::TextStyle::caption);
    ui::setForeground(caption, ui::color(ui::ColorRole::secondary));
    shootDay_ = new DateField(dayCell);
    shootDay_->setObjectName(QStringLiteral("shootDay"));
    shootDay_->setCalendarPopup(true);
    shootDay_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    dayRow->addWidget(caption, 0, Qt::AlignVCenter);
    dayRow->addWidget(shootDay_, 0, Qt::AlignVCenter);
    dayRow->addStretch();
    grid->addWidget(dayCell, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    connect(shootDay_, &QDateEdit::dateChanged, this, [this](QDate date) {
        ProductionInfo production = store_.production();
        if (localDate(production.shootDay) == date)
            return;
        production.shootDay = onDate(production.shootDay, date);
        store_.setProduction(std::move(production));
    });

    // Tab follows the grid row by row: the shoot day sits between Production and Camera.
    QWidget* const order[] = {fields_[0], shootDay_, fields_[1], fields_[2], fields_[3], fields_[4]};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(&store_, &ScanStore::productionChanged, this, &CompactProductionFormView::refresh);
    refresh();
}

QLineEdit* CompactProductionFormView::field(const QString& placeholder) const {
    for (QLineEdit* edit : fields_)
        if (edit->placeholderText() == placeholder)
            return edit;
    return nullptr;
}

void CompactProductionFormView::refresh() {
    const ProductionInfo& production = store_.production();
    const std::string* values[] = {&production.production, &production.camera, &production.location,
                                   &production.operatorName, &production.notes};
    for (int i = 0; i < fields_.size(); ++i) {
        const QString text = QString::fromStdString(*values[i]);
        // An edit's own keystroke comes back here: leave the field (and its cursor) alone then.
        if (fields_[i]->text() != text)
            fields_[i]->setText(text);
    }
    const QSignalBlocker block(shootDay_);
    shootDay_->setDate(localDate(production.shootDay));
}

} // namespace kb
