/*
 * Opens the documentation link, or shows an about window that lives on the handler's stack, with
 * interaction_ doing the actual opening and modal run.
 */
#include "about/ui/HelpCommands.h"

#include "about/Links.h"
#include "about/ui/UAbout.h"
#include "common/Interaction.h"

HelpCommands::HelpCommands(QWidget* dialogParent, Interaction& interaction, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), interaction_(interaction)
{
}

void HelpCommands::mnuOnlineDocClick()
{
    OpenLink(interaction_, Links::kPostgresDocs);
}

void HelpCommands::mnuAboutClick()
{
    TFrmAbout about(interaction_, dialogParent_);
    interaction_.runModal(about);
}
