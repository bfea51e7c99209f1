#pragma once
// A tree's file forms as bytes in memory and back, for tests that compare them; a failed save
// or load fails the test with the reader's or writer's message.

#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <memory>

inline QByteArray XMLOf(const TTreeFilerNode& tree)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(tree.SaveToXML(b)) << TreeFilerLastError().toStdString();
    return b.data();
}

inline QByteArray BinaryOf(const TTreeFilerNode& tree)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(tree.SaveToBinary(b)) << TreeFilerLastError().toStdString();
    return b.data();
}

inline std::unique_ptr<TTreeFilerNode> TreeOfXML(const QByteArray& xml)
{
    auto tree = TTreeFilerNode::Create();
    QBuffer b;
    b.setData(xml);
    b.open(QIODevice::ReadOnly);
    EXPECT_TRUE(tree->LoadFromXML(b)) << TreeFilerLastError().toStdString();
    return tree;
}

inline std::unique_ptr<TTreeFilerNode> TreeOfBinary(const QByteArray& bytes)
{
    auto tree = TTreeFilerNode::Create();
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    EXPECT_TRUE(tree->LoadFromBinary(b)) << TreeFilerLastError().toStdString();
    return tree;
}
