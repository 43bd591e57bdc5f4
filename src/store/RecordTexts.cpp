#include "store/RecordTexts.h"

#include "platform/TextCodec.h"

QString RecordTexts::handle(int n) const
{
    return TextCodec::fromUtf8(handleBytes(n));
}

QString RecordTexts::data(int n) const
{
    return TextCodec::fromUtf8(dataBytes(n));
}

