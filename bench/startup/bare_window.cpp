// The floor of the start-up figure: a bare Qt widgets main window of the
// program's size, built like the program, started and measured the same way.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(740, 771);
    window.show();
    return app.exec();
}
