#include "stats/graph_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

QLineEdit* small_field(const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setFixedWidth(40);
    return field;
}

}  // namespace

GraphPanel::GraphPanel(UnreadableField rule, QWidget* parent)
    : QWidget(parent)
    , rule_(rule)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    graph_ = new PerformanceGraphWidget(this);
    layout->addWidget(graph_, 1);
    tabs_ = new QTabWidget(this);
    tabs_->setFixedHeight(68);

    auto* series = new QWidget;
    auto* series_layout = new QHBoxLayout(series);
    ao5_check_ = new QCheckBox(QStringLiteral("Ao5"), series);
    ao12_check_ = new QCheckBox(QStringLiteral("Ao12"), series);
    mean_check_ = new QCheckBox(QStringLiteral("Mean"), series);
    series_auto_check_ = new QCheckBox(QStringLiteral("Auto Range"), series);
    series_auto_check_->setChecked(true);
    // A dot beyond three deviations is left out, as on the histogram; here too it can come back.
    series_outlier_check_ = new QCheckBox(QStringLiteral("Excl. Outliers (σ=3)"), series);
    series_outlier_check_->setChecked(true);
    series_min_edit_ = small_field(QStringLiteral("0"), series);
    series_max_edit_ = small_field(QStringLiteral("30"), series);
    series_layout->addWidget(new QLabel(QStringLiteral("Lines:"), series));
    series_layout->addWidget(ao5_check_);
    series_layout->addWidget(ao12_check_);
    series_layout->addWidget(mean_check_);
    series_layout->addSpacing(12);
    series_layout->addWidget(series_outlier_check_);
    series_layout->addSpacing(12);
    series_layout->addWidget(series_auto_check_);
    series_layout->addWidget(new QLabel(QStringLiteral("Min:"), series));
    series_layout->addWidget(series_min_edit_);
    series_layout->addWidget(new QLabel(QStringLiteral("Max:"), series));
    series_layout->addWidget(series_max_edit_);
    series_layout->addStretch();
    tabs_->addTab(series, QStringLiteral("Time Series"));

    auto* histogram = new QWidget;
    auto* histogram_layout = new QHBoxLayout(histogram);
    outlier_check_ = new QCheckBox(QStringLiteral("Excl. Outliers (σ=3)"), histogram);
    outlier_check_->setChecked(true);
    bin_edit_ = small_field(QStringLiteral("1.0"), histogram);
    histogram_auto_check_ = new QCheckBox(QStringLiteral("Auto Range"), histogram);
    histogram_auto_check_->setChecked(true);
    histogram_min_edit_ = small_field(QStringLiteral("0"), histogram);
    histogram_max_edit_ = small_field(QStringLiteral("30"), histogram);
    histogram_layout->addWidget(outlier_check_);
    histogram_layout->addWidget(new QLabel(QStringLiteral("Bin Width:"), histogram));
    histogram_layout->addWidget(bin_edit_);
    histogram_layout->addSpacing(10);
    histogram_layout->addWidget(histogram_auto_check_);
    histogram_layout->addWidget(new QLabel(QStringLiteral("Min:"), histogram));
    histogram_layout->addWidget(histogram_min_edit_);
    histogram_layout->addWidget(new QLabel(QStringLiteral("Max:"), histogram));
    histogram_layout->addWidget(histogram_max_edit_);
    histogram_layout->addStretch();
    tabs_->addTab(histogram, QStringLiteral("Histogram"));
    layout->addWidget(tabs_);

    const std::pair<QObject*, const char*> named[] = {
        {graph_, "graph"}, {tabs_, "graph_tabs"}, {ao5_check_, "ao5_check"}, {ao12_check_, "ao12_check"},
        {mean_check_, "mean_check"}, {series_auto_check_, "series_auto_check"},
        {series_min_edit_, "series_min_edit"}, {series_max_edit_, "series_max_edit"},
        {outlier_check_, "outlier_check"}, {series_outlier_check_, "series_outlier_check"}, {bin_edit_, "bin_edit"}, {histogram_auto_check_, "histogram_auto_check"},
        {histogram_min_edit_, "histogram_min_edit"}, {histogram_max_edit_, "histogram_max_edit"}};
    for (const auto& [object, name] : named)
        object->setObjectName(QString::fromLatin1(name));

    for (QCheckBox* check : {ao5_check_, ao12_check_, mean_check_, series_auto_check_, outlier_check_,
                             series_outlier_check_, histogram_auto_check_})
        connect(check, &QCheckBox::toggled, this, &GraphPanel::update_settings);
    for (QLineEdit* edit : {series_min_edit_, series_max_edit_, bin_edit_, histogram_min_edit_, histogram_max_edit_})
        connect(edit, &QLineEdit::editingFinished, this, &GraphPanel::update_settings);
    connect(tabs_, &QTabWidget::currentChanged, this, &GraphPanel::update_settings);
    update_settings();
}

GraphMode GraphPanel::mode() const
{
    return tabs_->currentIndex() == 1 ? GraphMode::HISTOGRAM : GraphMode::TIME_SERIES;
}

void GraphPanel::update_settings()
{
    series_min_edit_->setEnabled(!series_auto_check_->isChecked());
    series_max_edit_->setEnabled(!series_auto_check_->isChecked());
    histogram_min_edit_->setEnabled(!histogram_auto_check_->isChecked());
    histogram_max_edit_->setEnabled(!histogram_auto_check_->isChecked());
    const bool histogram = mode() == GraphMode::HISTOGRAM;
    GraphSettings settings = graph_->graph_settings();
    // Series Min, Max, bin width, histogram Min, Max.
    QLineEdit* const fields[] = {series_min_edit_, series_max_edit_, bin_edit_, histogram_min_edit_,
                                 histogram_max_edit_};
    double values[] = {settings.min_val, settings.max_val, settings.bin_width, settings.min_val, settings.max_val};
    bool all_read = true;
    for (size_t i = 0; i < std::size(fields); ++i) {
        bool ok = false;
        const double value = fields[i]->text().toDouble(&ok);
        if (ok && std::isfinite(value))
            values[i] = value;
        else
            all_read = false;
    }
    if (!all_read && rule_ == UnreadableField::RESET_ALL) {
        const double defaults[] = {0, 30, 1.0, 0, 30};
        std::copy(std::begin(defaults), std::end(defaults), std::begin(values));
    }
    settings.sigma = 3.0;
    settings.outlier = (histogram ? outlier_check_ : series_outlier_check_)->isChecked();
    settings.auto_range = histogram ? histogram_auto_check_->isChecked() : series_auto_check_->isChecked();
    settings.min_val = histogram ? values[3] : values[0];
    settings.max_val = histogram ? values[4] : values[1];
    settings.show_ao5 = ao5_check_->isChecked();
    settings.show_ao12 = ao12_check_->isChecked();
    settings.show_mean = mean_check_->isChecked();
    settings.bin_width = values[2];
    settings.auto_bin = values[2] <= 0;
    graph_->set_mode(histogram ? GraphMode::HISTOGRAM : GraphMode::TIME_SERIES);
    graph_->set_graph_settings(settings);
}

void GraphPanel::set_corner_widget(QWidget* widget)
{
    tabs_->setCornerWidget(widget, Qt::TopRightCorner);
}
