/*
 * Shows a frameless 250 by 65 window, clipped to rounded corners by a mask, with a CPictureEx that
 * covers it and plays the busy animation once that animation loads.
 */
#include "ui/controls/CProgressDlg.h"

#include <QPainterPath>
#include <QRegion>

#include "ui/Artwork.h"
#include "ui/controls/CPictureEx.h"
#include "ui/controls/SkinAccessible.h"

CProgressDlg::CProgressDlg(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), picture_(new CPictureEx(this)) {
    InstallSkinAccessibleFactory();
    setGeometry(0, 0, WIDTH, HEIGHT);
    QPainterPath rounded;
    // The radii are half of CORNER, so the 26-pixel corner ellipses become 13-pixel radii.
    rounded.addRoundedRect(0, 0, WIDTH, HEIGHT, CORNER / 2.0, CORNER / 2.0);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    if (picture_->Load(artwork::BUSY_ANIMATION)) picture_->Draw();
    picture_->setGeometry(0, 0, WIDTH, HEIGHT);
}
