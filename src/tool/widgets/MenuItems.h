#pragma once
// Shared control helpers of every window: placing a menu item.
class QAction;
class QMenu;

// Inserts `item` into `menu` right after `after` (at the end when `after` is
// not in the menu or is its last item).
void InsertAfter(QMenu *menu, QAction *item, QAction *after);
