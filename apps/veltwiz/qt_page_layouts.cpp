// The widgets and layouts of the eight pages: each page's controls, placed as the wizard shows
// them and bound to their identifiers.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "apps/veltwiz/qt_page_view.h"
#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_page.h"

namespace {

// Creates each widget with the page's initial text for its identifier and binds it on the view's
// binder, so later syncs keep it current. Widgets are created without a parent and become children
// of the view once added to a layout that is set on it.
class page_builder {
public:
    explicit page_builder(qt_page_view& view) : m_view(view) {}

    // Word wrap is off by default, so single-line labels keep their natural width.
    QLabel* label(int32_t id, bool wrap = false) {
        auto* widget = new QLabel(text(id));
        widget->setWordWrap(wrap);
        bind(id, widget);
        return widget;
    }
    // The page title in the bold title font.
    QLabel* title(int32_t id) {
        QLabel* widget = label(id, true);
        // The sans-serif style hint lets another sans-serif font stand in where Verdana is
        // missing.
        QFont font(QStringLiteral("Verdana"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSize(13);
        font.setWeight(QFont::Bold);
        widget->setFont(font);
        return widget;
    }
    // The buddy is set at creation, so the binder's label_text keeps the & marker as the shortcut
    // to that field.
    QLabel* buddy_label(int32_t id, QWidget* buddy) {
        QLabel* widget = new QLabel(text(id));
        widget->setBuddy(buddy);
        bind(id, widget);
        return widget;
    }
    QGroupBox* group(int32_t id) {
        // Trimmed in the same way as sync_one trims group titles, so the first sync does not
        // change the title.
        auto* widget = new QGroupBox(text(id).trimmed());
        bind(id, widget);
        return widget;
    }
    QLineEdit* edit(int32_t id) {
        auto* widget = new QLineEdit;
        widget->setMaxLength(259);
        bind(id, widget);
        return widget;
    }
    QCheckBox* check(int32_t id) {
        auto* widget = new QCheckBox(text(id));
        bind(id, widget);
        return widget;
    }
    QRadioButton* radio(int32_t id) {
        auto* widget = new QRadioButton(text(id));
        bind(id, widget);
        return widget;
    }
    QPushButton* button(int32_t id) {
        auto* widget = new QPushButton(text(id));
        // autoDefault is off, as in the dialog, so a focused button does not take Enter as its
        // default.
        widget->setAutoDefault(false);
        bind(id, widget);
        return widget;
    }
    QListWidget* list(int32_t id) {
        auto* widget = new QListWidget;
        widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        bind(id, widget);
        return widget;
    }
    QProgressBar* progress(int32_t id) {
        auto* widget = new QProgressBar;
        // QProgressBar ignores values outside this 0 to 100 range when the state's value is set.
        widget->setRange(0, 100);
        widget->setTextVisible(true);
        bind(id, widget);
        return widget;
    }
    QSpinBox* number(int32_t id) {
        // No range is set here; sync_one sets the minimum and maximum from the state on each sync.
        auto* widget = new QSpinBox;
        bind(id, widget);
        return widget;
    }
    QPlainTextEdit* multiline(int32_t id) {
        auto* widget = new QPlainTextEdit;
        widget->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        bind(id, widget);
        return widget;
    }

private:
    QString text(int32_t id) const { return to_qstring(m_view.page().controls().text(id)); }
    void bind(int32_t id, QWidget* widget) { m_view.binder().bind(id, widget); }

    qt_page_view& m_view;
};

void welcome_layout(qt_page_view& view, page_builder& b) {
    // A layout constructed with &view becomes the view's top-level layout, so each layout function
    // can run only once per view.
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.title(wiz::ctl_title));
    layout->addSpacing(8);
    layout->addWidget(b.label(wiz::ctl_text1));
    layout->addWidget(b.label(wiz::ctl_text2));
    layout->addSpacing(12);
    layout->addWidget(b.label(wiz::ctl_text3));
    layout->addWidget(b.label(wiz::ctl_text4));
    layout->addWidget(b.label(wiz::ctl_text5));
    layout->addSpacing(16);
    layout->addWidget(b.label(wiz::ctl_text6));
    layout->addWidget(b.radio(wiz::ctl_direct_mode));
    layout->addWidget(b.radio(wiz::ctl_dump_mode));
    // The stretch pushes the load button row to the bottom of the page.
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(b.button(wiz::ctl_load_settings));
    row->addStretch(1);
    layout->addLayout(row);
}

void sql_dump_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.label(wiz::ctl_text1, true));
    auto* groups = new QHBoxLayout;
    // The version and line-break groups sit side by side in one row.
    QGroupBox* version = b.group(wiz::ctl_version_group);
    auto* version_layout = new QVBoxLayout(version);
    version_layout->addWidget(b.radio(wiz::ctl_new_version));
    version_layout->addWidget(b.radio(wiz::ctl_old_version));
    QGroupBox* breaks = b.group(wiz::ctl_line_break_group);
    auto* breaks_layout = new QVBoxLayout(breaks);
    breaks_layout->addWidget(b.radio(wiz::ctl_windows_breaks));
    breaks_layout->addWidget(b.radio(wiz::ctl_unix_breaks));
    groups->addWidget(version);
    groups->addWidget(breaks);
    layout->addLayout(groups);
    layout->addSpacing(8);
    layout->addWidget(b.check(wiz::ctl_add_lock));
    layout->addWidget(b.check(wiz::ctl_create_table));
    layout->addWidget(b.check(wiz::ctl_create_db));
    // The drop belongs to CREATE DATABASE: set in under it.
    auto* drop_row = new QHBoxLayout;
    // The same 22-pixel indent as the dialog's notes places the drop check under the CREATE
    // DATABASE check's text.
    drop_row->addSpacing(22);
    drop_row->addWidget(b.check(wiz::ctl_drop_db));
    drop_row->addStretch(1);
    layout->addLayout(drop_row);
    layout->addWidget(b.check(wiz::ctl_comments));
    layout->addWidget(b.check(wiz::ctl_one_row_insert));
    layout->addStretch(1);
}

void mysql_settings_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.label(wiz::ctl_text1, true));
    QGroupBox* access = b.group(wiz::ctl_access_group);
    auto* access_layout = new QHBoxLayout(access);
    access_layout->addWidget(b.radio(wiz::ctl_local));
    access_layout->addWidget(b.radio(wiz::ctl_remote));
    access_layout->addStretch(1);
    layout->addWidget(access);

    QGroupBox* auth = b.group(wiz::ctl_auth_group);
    auto* auth_layout = new QGridLayout(auth);
    // The fields are created before their labels so each buddy_label can point to its field.
    // ctl_password becomes a password field in bind if its control kind is password.
    QLineEdit* user = b.edit(wiz::ctl_user);
    QLineEdit* password = b.edit(wiz::ctl_password);
    auth_layout->addWidget(b.buddy_label(wiz::ctl_user_label, user), 0, 0);
    auth_layout->addWidget(user, 0, 1);
    auth_layout->addWidget(b.buddy_label(wiz::ctl_password_label, password), 1, 0);
    auth_layout->addWidget(password, 1, 1);
    layout->addWidget(auth);

    QGroupBox* remote = b.group(wiz::ctl_remote_group);
    auto* remote_layout = new QGridLayout(remote);
    QLineEdit* host = b.edit(wiz::ctl_host);
    QLineEdit* port = b.edit(wiz::ctl_port);
    remote_layout->addWidget(b.buddy_label(wiz::ctl_host_label, host), 0, 0);
    remote_layout->addWidget(host, 0, 1);
    // Each note goes in column 1, directly under its field, leaving the label column empty.
    remote_layout->addWidget(b.label(wiz::ctl_host_note), 1, 1);
    remote_layout->addWidget(b.buddy_label(wiz::ctl_port_label, port), 2, 0);
    remote_layout->addWidget(port, 2, 1);
    remote_layout->addWidget(b.label(wiz::ctl_port_note), 3, 1);
    layout->addWidget(remote);
    layout->addStretch(1);

    // The fields of both groups start at one line: the label columns are as wide as the widest
    // label of the two.
    int label_width = 0;
    for (int32_t id :
         {wiz::ctl_user_label, wiz::ctl_password_label, wiz::ctl_host_label, wiz::ctl_port_label}) {
        // widget(id) returns the labels bound just above, and their size hints come from the
        // initial texts before any sync. Example: widths 60, 70, 50 and 40 make both label columns
        // 70 wide.
        label_width = std::max(label_width, view.binder().widget(id)->sizeHint().width());
    }
    auth_layout->setColumnMinimumWidth(0, label_width);
    remote_layout->setColumnMinimumWidth(0, label_width);
}

void sel_file_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.label(wiz::ctl_text1, true));
    layout->addSpacing(6);
    QLineEdit* source = b.edit(wiz::ctl_source);
    layout->addWidget(b.buddy_label(wiz::ctl_source_label, source));
    auto* source_row = new QHBoxLayout;
    source_row->addWidget(source);
    // Each browse button sits on the same row as its field.
    source_row->addWidget(b.button(wiz::ctl_source_browse));
    layout->addLayout(source_row);
    layout->addWidget(b.label(wiz::ctl_source_note, true));
    QLineEdit* dest = b.edit(wiz::ctl_dest);
    layout->addWidget(b.buddy_label(wiz::ctl_dest_label, dest));
    auto* dest_row = new QHBoxLayout;
    dest_row->addWidget(dest);
    dest_row->addWidget(b.button(wiz::ctl_dest_browse));
    layout->addLayout(dest_row);
    layout->addSpacing(8);
    QGroupBox* settings = b.group(wiz::ctl_settings_group);
    auto* settings_layout = new QVBoxLayout(settings);
    settings_layout->addWidget(b.check(wiz::ctl_tab_def));
    settings_layout->addWidget(b.check(wiz::ctl_skip_idx));
    settings_layout->addWidget(b.check(wiz::ctl_case_sensitive));
    auto* jobs_row = new QHBoxLayout;
    // The spin box is created first so its label can take it as a buddy; the note follows on the
    // same row.
    QSpinBox* jobs = b.number(wiz::ctl_jobs);
    jobs_row->addWidget(b.buddy_label(wiz::ctl_jobs_label, jobs));
    jobs_row->addWidget(jobs);
    jobs_row->addWidget(b.label(wiz::ctl_jobs_note));
    jobs_row->addStretch(1);
    settings_layout->addLayout(jobs_row);
    layout->addWidget(settings);
    layout->addStretch(1);
}

void dump_progress_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.label(wiz::ctl_text1, true));
    // The 24-pixel gap separates the introduction from the status line and the bar.
    layout->addSpacing(24);
    layout->addWidget(b.label(wiz::ctl_text2));
    layout->addWidget(b.progress(wiz::ctl_progress));
    layout->addWidget(b.label(wiz::ctl_figures));
    layout->addStretch(1);
}

void sel_tables_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.label(wiz::ctl_text1, true));
    auto* grid = new QGridLayout;
    // Both lists are created before their labels so each label has its buddy.
    QListWidget* available = b.list(wiz::ctl_available);
    QListWidget* selected = b.list(wiz::ctl_selected);
    grid->addWidget(b.buddy_label(wiz::ctl_available_label, available), 0, 0);
    grid->addWidget(b.buddy_label(wiz::ctl_selected_label, selected), 0, 2);
    grid->addWidget(available, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(b.button(wiz::ctl_add));
    buttons->addWidget(b.button(wiz::ctl_add_all));
    buttons->addSpacing(12);
    buttons->addWidget(b.button(wiz::ctl_remove));
    buttons->addWidget(b.button(wiz::ctl_remove_all));
    buttons->addStretch(1);
    // The stretches above and below centre the add and remove buttons vertically between the two
    // lists.
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(selected, 1, 2);
    // Only the list columns stretch, so the button column keeps its natural width and the lists
    // share the extra width equally.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // The stretch factor 1 lets the grid take the page's extra height.
    layout->addLayout(grid, 1);
}

void progress_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.label(wiz::ctl_text1, true));
    layout->addWidget(b.label(wiz::ctl_text2, true));
    layout->addSpacing(24);
    // The status label sits on its own line above the bar; the figures follow below it.
    layout->addWidget(b.label(wiz::ctl_status));
    layout->addWidget(b.progress(wiz::ctl_progress));
    layout->addWidget(b.label(wiz::ctl_figures));
    layout->addStretch(1);
}

void finish_layout(qt_page_view& view, page_builder& b) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(b.title(wiz::ctl_title));
    layout->addSpacing(8);
    layout->addWidget(b.label(wiz::ctl_message, true));
    // With stretch 10 against the final stretch of 1, the error box takes most of the extra
    // height.
    layout->addWidget(b.multiline(wiz::ctl_errors), 10);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(b.button(wiz::ctl_save_settings));
    row->addWidget(b.button(wiz::ctl_save_report));
    row->addStretch(1);
    layout->addLayout(row);
    QLabel* note = b.label(wiz::ctl_report_note, true);
    // The note can be selected with the mouse, so its text can be copied.
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(note);
}

}  // namespace

// The layout is chosen by page identifier. An unknown identifier leaves the view with no layout
// and no bound widgets.
void build_page_layout(qt_page_view& view) {
    page_builder builder(view);
    switch (view.page().id()) {
        case wiz::page_welcome:
            welcome_layout(view, builder);
            break;
        case wiz::page_sql_dump:
            sql_dump_layout(view, builder);
            break;
        case wiz::page_mysql_settings:
            mysql_settings_layout(view, builder);
            break;
        case wiz::page_sel_file:
            sel_file_layout(view, builder);
            break;
        case wiz::page_dump_progress:
            dump_progress_layout(view, builder);
            break;
        case wiz::page_sel_tables:
            sel_tables_layout(view, builder);
            break;
        case wiz::page_progress:
            progress_layout(view, builder);
            break;
        case wiz::page_finish:
            finish_layout(view, builder);
            break;
        default:
            break;
    }
}
