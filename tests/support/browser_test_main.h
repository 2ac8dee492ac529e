#pragma once
// main() of a test that runs the browser engine: it needs shared GL contexts set up
// before the application object exists, as the program's own main() does.

#include <QApplication>
#include <QtTest>

#define LT_BROWSER_TEST_MAIN(TestClass)                             \
    int main(int argc, char** argv)                                 \
    {                                                               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        TestClass test;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return QTest::qExec(&test, argc, argv);                     \
    }
