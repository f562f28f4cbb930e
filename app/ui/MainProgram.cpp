#include "app/ui/MainProgram.h"

#include "app/ui/TovalinApplication.h"

#include <QImageReader>
#include <QSettings>

#include <exception>

MainProgram::Identity::Identity(TovalinApplication& application)
{
    application.setApplicationName(QStringLiteral("Tovalin"));
    application.setApplicationDisplayName(QStringLiteral("Tovalin"));
    // Lets the desktop match the window to its menu entry and icon (tovalin.desktop).
    application.setDesktopFileName(QStringLiteral("tovalin"));
    // The program's settings are its three files and nothing else, but Qt's file dialog records its
    // history and last folder in a settings file of its own (the registry on Windows) whenever one
    // closes. On Unix that file goes below a path that cannot be a folder, so nothing is ever written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/tovalin"));
}

MainProgram::MainProgram(TovalinApplication& application)
    : identity_(application),
      warmUp_([this] {
          try {
              keeping_.set_value(OpenKeepingStart());
          } catch (...) {
              keeping_.set_exception(std::current_exception());
          }
          QImageReader::supportedImageFormats();
      }),
      frmMain_(interaction_, nullptr, [this] { return keepingMade_.get(); })
{
    application.setInteraction(&interaction_);
    interaction_.setParentWindow(&frmMain_);
    frmMain_.bindDatabase(DMdb_);
}
