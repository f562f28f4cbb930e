/*
 * A modal form that turns typed or saved details into an open session on the caller's database
 * object. Opening it refills the list from the profiles file, choosing an entry copies that
 * profile into the fields, and connecting closes and reopens the shared connection with what the
 * fields hold. A failed attempt reports its error and leaves the dialog open.
 */
#pragma once

#include <QDialog>

class Interaction;
class TDMdb;
class QComboBox;
class QLineEdit;
class QPushButton;

// The connection dialog: user, password, database and host, and the saved connections.
class TFrmConnection final : public QDialog {
    Q_OBJECT
public:
    // Modal results besides Rejected (the close box).
    enum Result { Connected = 1, Aborted = 3 };

    TFrmConnection(TDMdb& database, Interaction& interaction, QWidget* parent = nullptr);

    // Call before showing the dialog: the list is filled from this path on opening.
    void SetConfigFile(const QString& path) { ConfigFile_ = path; }
    void BtnConnectClick();
    void FormShow();
    void BtnSaveClick();
    void cmbConnectionSelect();
    // Returns true for Return and Enter, which keeps the key from the field and the dialog.
    bool EditPasswordKeyPress(int key);

    // The components, for tests.
    QComboBox* cmbConnection() const { return cmbConnection_; }
    QLineEdit* EditUser() const { return EditUser_; }
    QLineEdit* EditPassword() const { return EditPassword_; }
    QLineEdit* EditDatabase() const { return EditDatabase_; }
    QLineEdit* EditHost() const { return EditHost_; }
    QPushButton* BtnSave() const { return BtnSave_; }
    QPushButton* BtnConnect() const { return BtnConnect_; }
    QPushButton* sbtnExit() const { return sbtnExit_; }
    const QString& ConfigFile() const { return ConfigFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* cmbConnection_ = nullptr;
    QLineEdit* EditUser_ = nullptr;
    QLineEdit* EditPassword_ = nullptr;
    QLineEdit* EditDatabase_ = nullptr;
    QLineEdit* EditHost_ = nullptr;
    QPushButton* BtnSave_ = nullptr;
    QPushButton* BtnConnect_ = nullptr;
    QPushButton* sbtnExit_ = nullptr;
    QString ConfigFile_;
    TDMdb& database_;
    Interaction& interaction_;
};
