#pragma once

#include <QObject>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QString>

#include <gtest/gtest.h>

// A named child widget of a screen, as tests reach it: screens keep their
// widgets private and name the ones worth driving.
template <typename T>
T* child(const QObject* parent, const char* name)
{
    T* found = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        ADD_FAILURE() << "no child named " << name;
    return found;
}

// A left-button drag from one point to another, as a hand makes it.
inline void drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}
