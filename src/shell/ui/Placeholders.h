#pragma once
// Stand-ins for the SIS Explorer and the Batch Files window until they are
// built: empty windows with the right captions, so that the first window
// chosen at start-up can be opened and seen.

#include <QWidget>

class PlaceholderWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(const QString &caption);
};
