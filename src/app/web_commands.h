// The web and mail commands: the texts they open and `OpenUrl`, which hands
// a text to the desktop's default handler. Shared by the Help menu and the
// About box, whose buttons do exactly what the menu items do.
#pragma once

#include <QString>

namespace tarnwick::app {

// The product web site's root.
QString HomepageUrl();
// The update page, naming this program's version.
QString UpdateCheckUrl();
// "mailto:" and the support address.
QString FeedbackUrl();
// The recommendation mail: subject and body, percent-encoded.
QString TellFriendUrl();
QString TellFriendSubject();
QString TellFriendBody();
// The LAME project's web site.
QString LameUrl();

// Opens `text` (an encoded URL or "mailto:" link) with the desktop's default
// handler. False when no handler took it; nothing else is tried.
bool OpenUrl(const QString& text);

// OpenUrl under the wait cursor; the result is not examined.
void OpenWebCommand(const QString& text);

}  // namespace tarnwick::app
