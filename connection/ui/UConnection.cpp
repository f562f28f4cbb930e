#include "connection/ui/UConnection.h"

#include "app/Interaction.h"
#include "app/ui/Centre.h"
#include "connection/PassFile.h"
#include "connection/ProfileFile.h"
#include "db/DbError.h"
#include "db/UDMdb.h"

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
        edit->setStyleSheet(QStringLiteral("color: blue;"));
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
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    cmbConnection = new QComboBox(group);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setEditable(true);
    cmbConnection->setInsertPolicy(QComboBox::NoInsert);
    cmbConnection->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cmbConnection->setStyleSheet(QStringLiteral("color: blue;"));
    EditUser = Field(group, "EditUser", false);
    EditPassword = Field(group, "EditPassword", false);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditDatabase = Field(group, "EditDatabase", true);
    EditHost = Field(group, "EditHost", true);
    form->addRow(QStringLiteral("Existent"), cmbConnection);
    form->addRow(QStringLiteral("User"), EditUser);
    form->addRow(QStringLiteral("Password"), EditPassword);
    form->addRow(QStringLiteral("Database"), EditDatabase);
    form->addRow(QStringLiteral("Host(TCP/IP)"), EditHost);
    BtnSave = Button(group, "BtnSave", QStringLiteral("Save connection"));
    BtnConnect = Button(group, "BtnConnect", QStringLiteral("Try to connect"));
    form->addRow(BtnSave);
    form->addRow(BtnConnect);
    layout->addWidget(group);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    sbtnExit = Button(this, "sbtnExit", QStringLiteral("Abort"));
    bottom->addWidget(sbtnExit);
    layout->addLayout(bottom);

    setTabOrder(cmbConnection, EditUser);
    setTabOrder(EditUser, EditPassword);
    setTabOrder(EditPassword, EditDatabase);
    setTabOrder(EditDatabase, EditHost);
    setTabOrder(EditHost, BtnSave);
    setTabOrder(BtnSave, BtnConnect);

    EditPassword->installEventFilter(this);
    connect(BtnConnect, &QPushButton::clicked, this, &TFrmConnection::BtnConnectClick);
    connect(BtnSave, &QPushButton::clicked, this, &TFrmConnection::BtnSaveClick);
    connect(sbtnExit, &QPushButton::clicked, this, [this] { done(Aborted); });
    connect(cmbConnection, &QComboBox::activated, this, &TFrmConnection::cmbConnectionSelect);
}

void TFrmConnection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from minimised shows the dialog again without it being opened again.
    if (event->spontaneous())
        return;
    CentreOnDesktop(this);
    FormShow();
    cmbConnection->setFocus();
}

void TFrmConnection::FormShow()
{
    cmbConnection->clear();
    // An unreadable file leaves the list empty without a box: choosing a typed name reports why.
    if (QFileInfo(ConfigFile).isFile())
        cmbConnection->addItems(ReadProfileFile(ConfigFile).document.sectionNames());
}

bool TFrmConnection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditPassword && event->type() == QEvent::KeyPress)
        return EditPasswordKeyPress(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

bool TFrmConnection::EditPasswordKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    BtnConnect->click();
    return true;
}

void TFrmConnection::BtnConnectClick()
{
    const PassFileLogin login{EditHost->text(), EditDatabase->text(), EditUser->text(), EditPassword->text()};
    PgConnection& connection = database_.DBConnection;
    connection.setUserName(login.user);
    connection.setPassword(login.password);
    connection.setDatabaseName(login.database);
    connection.setHostName(login.host);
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
    interaction_.message(QStringLiteral("Success!"));
    const QString failure = WritePassFile(PassFilePath(), login);
    if (!failure.isEmpty())
        interaction_.message(failure);
    done(Connected);
}

void TFrmConnection::BtnSaveClick()
{
    QString target;
    if (QFileInfo(ConfigFile).isFile()) {
        target = ReadLocatorFile();
    } else {
        const QString folder = interaction_.folderName(QStringLiteral("Where to save configuration"));
        // Cancelling the folder dialog is the user's own choice not to save: no box tells them so.
        if (folder.isEmpty())
            return;
        target = folder + QLatin1Char('/') + QLatin1String(kProfileFileName);
        if (const QString failure = WriteLocatorFile(target); !failure.isEmpty()) {
            interaction_.message(failure);
            EditUser->setFocus();
            return;
        }
    }
    const ConnectionProfile profile{EditUser->text(), EditDatabase->text(), EditHost->text()};
    if (const QString failure = SaveProfile(target, profile); !failure.isEmpty()) {
        interaction_.message(failure);
        EditUser->setFocus();
        return;
    }
    // The list is left as it is; the new profile shows the next time the dialog opens.
    interaction_.message(QStringLiteral("Success, now try to connect..."));
}

void TFrmConnection::cmbConnectionSelect()
{
    if (!QFileInfo(ConfigFile).isFile()) {
        EditUser->setText(QStringLiteral("postgres"));
        EditPassword->clear();
        return;
    }
    const ProfileRead read = ReadProfileFile(ConfigFile);
    if (!read.failure.isEmpty()) {
        interaction_.message(read.failure);
        EditUser->setFocus();
        return;
    }
    const ConnectionProfile profile = read.document.profile(cmbConnection->currentText());
    EditUser->setText(profile.user);
    EditDatabase->setText(profile.database);
    EditHost->setText(profile.host);
    // The password is never saved with a profile, so it is the one field left to type.
    EditPassword->clear();
    EditPassword->setFocus();
}
