#pragma once
// The program's own pictures (image list keys "ZentioLogo" and "hand", and the
// clip picture ImgBtnClip of the detail list), kept in this folder's resources.

#include <QImage>
#include <QPoint>
#include <QString>

// "ZentioLogo", "hand" or "clip"; a null image for any other key.
QImage ProgramPicture(const QString& key);
// The clip picture of the detail list, 15 by 14 pixels.
QImage ClipPicture();
constexpr int kClipPictureWidthPixels = 15;
constexpr int kClipPictureHeightPixels = 14;
// The hot spot of the hand pointer (its fingertip).
QPoint HandHotSpot();
