#include "connection/ui/UConnection.h"

#include "common/Interaction.h"
#include "common/ui/AccessibleRole.h"
#include "common/ui/Centre.h"
#include "common/ui/Contrast.h"
#include "connection/HostField.h"
#include "connection/PassFile.h"
#include "connection/ProfileFile.h"
#include "db/DbError.h"
#include "db/UDMdb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* Field(QWidget* parent, const char* name, bool blue)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (blue)
        edit->setStyleSheet(QStringLiteral("color: %1;").arg(ThemedCssColour(QStringLiteral("blue"), QApplication::palette(edit))));
    return edit;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter in the user, database or host field must not press a button; only the password field
    // has that shortcut.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TFrmConnection::TFrmConnection(TDMdb& database, Interaction& interaction, QWidget* parent)
    : QDialog(parent), database_(database), interaction_(interaction)
{
    setObjectName(QStringLiteral("FrmConnection"));
    setWindowTitle(QStringLiteral("Connection"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(490, 289);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    group->setAccessibleName(QStringLiteral("Connection details"));
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    cmbConnection_ = new QComboBox(group);
    cmbConnection_->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection_->setEditable(true);
    cmbConnection_->setInsertPolicy(QComboBox::NoInsert);
    cmbConnection_->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cmbConnection_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemedCssColour(QStringLiteral("blue"), QApplication::palette(cmbConnection_))));
    EditUser_ = Field(group, "EditUser", false);
    EditPassword_ = Field(group, "EditPassword", false);
    EditPassword_->setEchoMode(QLineEdit::Password);
    EditDatabase_ = Field(group, "EditDatabase", true);
    EditHost_ = Field(group, "EditHost", true);
    form->addRow(QStringLiteral("Existent"), cmbConnection_);
    // Named by its label, as the fields below are: left to itself the list is named by its current
    // value and its text field by nothing.
    SetAccessibleRole(cmbConnection_, QAccessible::ComboBox);
    cmbConnection_->setAccessibleName(QStringLiteral("Existent"));
    cmbConnection_->view()->setAccessibleName(QStringLiteral("Existent"));
    if (QLineEdit* typed = cmbConnection_->lineEdit())
        typed->setAccessibleName(QStringLiteral("Existent"));
    form->addRow(QStringLiteral("User"), EditUser_);
    form->addRow(QStringLiteral("Password"), EditPassword_);
    form->addRow(QStringLiteral("Database"), EditDatabase_);
    form->addRow(QStringLiteral("Host(TCP/IP)"), EditHost_);
    BtnSave_ = Button(group, "BtnSave", QStringLiteral("Save connection"));
    BtnConnect_ = Button(group, "BtnConnect", QStringLiteral("Try to connect"));
    form->addRow(BtnSave_);
    form->addRow(BtnConnect_);
    layout->addWidget(group);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    sbtnExit_ = Button(this, "sbtnExit", QStringLiteral("Abort"));
    bottom->addWidget(sbtnExit_);
    layout->addLayout(bottom);

    setTabOrder(cmbConnection_, EditUser_);
    setTabOrder(EditUser_, EditPassword_);
    setTabOrder(EditPassword_, EditDatabase_);
    setTabOrder(EditDatabase_, EditHost_);
    setTabOrder(EditHost_, BtnSave_);
    setTabOrder(BtnSave_, BtnConnect_);

    EditPassword_->installEventFilter(this);
    connect(BtnConnect_, &QPushButton::clicked, this, &TFrmConnection::BtnConnectClick);
    connect(BtnSave_, &QPushButton::clicked, this, &TFrmConnection::BtnSaveClick);
    connect(sbtnExit_, &QPushButton::clicked, this, [this] { done(Aborted); });
    connect(cmbConnection_, &QComboBox::activated, this, &TFrmConnection::cmbConnectionSelect);
    // Enter on the name of a saved connection picks it, as choosing it from the list does, so the
    // keyboard needs no detour through the list.
    connect(cmbConnection_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (cmbConnection_->findText(cmbConnection_->currentText(), Qt::MatchFixedString) >= 0)
            cmbConnectionSelect();
    });
}

void TFrmConnection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from minimised shows the dialog again without it being opened again.
    if (event->spontaneous())
        return;
    CentreOnDesktop(this);
    FormShow();
    cmbConnection_->setFocus();
}

void TFrmConnection::FormShow()
{
    cmbConnection_->clear();
    // An unreadable file leaves the list empty without a box: choosing a typed name reports why.
    if (QFileInfo(ConfigFile_).isFile()) {
        const Outcome<ProfileDocument> read = ReadProfileFile(ConfigFile_);
        if (read)
            cmbConnection_->addItems(read->sectionNames());
    }
}

bool TFrmConnection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditPassword_ && event->type() == QEvent::KeyPress)
        return EditPasswordKeyPress(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

bool TFrmConnection::EditPasswordKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    BtnConnect_->click();
    return true;
}

void TFrmConnection::BtnConnectClick()
{
    const HostAndPort server = SplitHostField(EditHost_->text());
    PgConnection& connection = database_.DBConnection;
    connection.setUserName(EditUser_->text());
    connection.setPassword(EditPassword_->text());
    connection.setDatabaseName(EditDatabase_->text());
    connection.setHostName(server.host);
    connection.setPort(server.port);
    try {
        connection.close();
        connection.open();
    } catch (const DbError& error) {
        interaction_.message(error.message());
        return;
    }
    if (!connection.connected()) {
        interaction_.message(QStringLiteral("Connection error!"));
        return;
    }
    interaction_.message(SuccessMessage());
    // An empty field means the client library found the password in the password file itself (a
    // saved profile never holds one); writing the empty field back would replace the line that
    // worked with one that no longer logs in.
    // The line names the database and user the client library used, so that the tools it starts find
    // it again, also when a field was left empty or a service filled it in.
    const PgConnection::Target target = connection.connectedTo();
    PassFileLogin written{QString(), target.database, target.user, EditPassword_->text()};
    if (written.password.isEmpty())
        written.password = connection.passwordUsed();
    // The tools look their line up by the host libpq used for each entry of the field: an empty field
    // stands for PGHOST or the socket, a list for each of its hosts.
    written.host = PassFileHosts(connection.optionInForce("host"), connection.optionInForce("hostaddr"))
                       .join(QLatin1Char(','));
    if (const Outcome<> saved = WritePassFile(PassFilePath(), written); !saved)
        interaction_.message(saved.failure().text);
    done(Connected);
}

void TFrmConnection::BtnSaveClick()
{
    QString target;
    if (QFileInfo(ConfigFile_).isFile()) {
        target = ReadLocatorFile();
    } else {
        const QString folder = interaction_.folderName(QStringLiteral("Where to save configuration"));
        // Cancelling the folder dialog is the user's own choice not to save: no box tells them so.
        if (folder.isEmpty())
            return;
        target = folder + QLatin1Char('/') + QLatin1String(kProfileFileName);
        if (const Outcome<> written = WriteLocatorFile(target); !written) {
            interaction_.message(written.failure().text);
            EditUser_->setFocus();
            return;
        }
    }
    const ConnectionProfile profile{EditUser_->text(), EditDatabase_->text(), EditHost_->text()};
    if (const Outcome<> saved = SaveProfile(target, profile); !saved) {
        interaction_.message(saved.failure().text);
        EditUser_->setFocus();
        return;
    }
    // The list is left as it is; the new profile shows the next time the dialog opens.
    interaction_.message(QStringLiteral("Success, now try to connect..."));
}

void TFrmConnection::cmbConnectionSelect()
{
    if (!QFileInfo(ConfigFile_).isFile()) {
        EditUser_->setText(QStringLiteral("postgres"));
        EditPassword_->clear();
        return;
    }
    const Outcome<ProfileDocument> read = ReadProfileFile(ConfigFile_);
    if (!read) {
        interaction_.message(read.failure().text);
        EditUser_->setFocus();
        return;
    }
    const ConnectionProfile profile = read->profile(cmbConnection_->currentText());
    EditUser_->setText(profile.user);
    EditDatabase_->setText(profile.database);
    EditHost_->setText(profile.host);
    // The password is never saved with a profile, so it is the one field left to type.
    EditPassword_->clear();
    EditPassword_->setFocus();
}
