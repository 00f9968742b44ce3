#pragma once
// The splash and about window: one borderless, shaped window. At start-up
// (main window not visible yet) it is the splash: topmost, fading out over
// 51 ticks of 50 ms. Later the About menu shows it as the About window at a
// fixed opacity, until a key press or a click closes it.

#include <QPolygon>
#include <QWidget>

class QLabel;
class QTimer;

class Form4 : public QWidget
{
    Q_OBJECT
public:
    // Loads the window when it is not loaded yet and shows it (not modal).
    static Form4 *Show();
    // The loaded window, or null.
    static Form4 *loaded();
    // Unloads the loaded window, if any.
    static void Unload();

    // The 27 points of the window's rounded shape, in window pixels.
    static QPolygon ShapePoints();
    static QString VersionLine();

    bool isAboutMode() const { return m_aboutMode; }
    int FadeAlpha = 255;

    QLabel *Picture1 = nullptr;
    QLabel *Label1 = nullptr;
    QTimer *Timer1 = nullptr; // 50 ms: the fade

    void Timer1_Timer();
    void Draw_form();
    // A key press (key code at most 255) or a click on the picture or label.
    void CloseByUser();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form4();
    ~Form4() override;
    void Form_Load();

    bool m_aboutMode = false;
};
