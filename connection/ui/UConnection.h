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

    void SetConfigFile(const QString& path) { ConfigFile = path; }
    void BtnConnectClick();
    void FormShow();
    void BtnSaveClick();
    void cmbConnectionSelect();
    bool EditPasswordKeyPress(int key);

    QComboBox* cmbConnection = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditDatabase = nullptr;
    QLineEdit* EditHost = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnConnect = nullptr;
    QPushButton* sbtnExit = nullptr;
    QString ConfigFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TDMdb& database_;
    Interaction& interaction_;
};
