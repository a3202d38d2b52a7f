/*
 * Places a menu action directly after another one, or at the menu's end.
 */
#include "tool/widgets/MenuItems.h"

#include <QAction>
#include <QMenu>

void InsertAfter(QMenu *menu, QAction *item, QAction *after) {
  const QList<QAction *> items = menu->actions();
  const int at = after ? int(items.indexOf(after)) : -1;
  // Inserting before the next item; a null target appends, e.g. after the last of three items at+1
  // is 3, not below 3, so the item goes to the end.
  menu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, item);
}
