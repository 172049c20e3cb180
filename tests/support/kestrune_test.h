#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test runs in its own temporary working directory, with a fresh settings
// store and the start-up language, so no test sees another's files or state.
class KestruneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir_.filePath(name); }
    void write_file(const QString& name, const QByteArray& content) const;
    QByteArray read_file(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString previous_dir_;
};

// Captures what the program prints to standard output while it lives.
class CapturedStdout
{
public:
    CapturedStdout() { ::testing::internal::CaptureStdout(); }
    ~CapturedStdout()
    {
        if (!taken_)
            ::testing::internal::GetCapturedStdout();
    }
    QString text()
    {
        taken_ = true;
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }

private:
    bool taken_ = false;
};
