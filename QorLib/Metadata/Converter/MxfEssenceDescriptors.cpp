// Release of the sub-descriptor records that the static metadata conversion fills.
#include "Metadata/Converter/MxfEssenceDescriptors.h"

#include <cstring>

namespace QorLib::Mxf {

namespace {

void freeBlock(zorvmxf_data_block_t& block) noexcept {
    delete[] block.data;
    block.data = nullptr;
    block.length = 0;
}

} // namespace

// Every entry is released, not only the counted ones: a conversion that failed half-way may have
// allocated entries before it set the count.
void ProcessingSubdescriptorDeleter::operator()(
    zorvmxf_picture_essence_processing_subdescriptor_t* record) const noexcept {
    if (record == nullptr)
        return;
    freeBlock(record->unit_calibration_data);
    for (auto& table : record->model_parameter_tables.tables)
        freeBlock(table.data);
    delete record;
}

void TextureSubdescriptorDeleter::operator()(
    zorvmxf_texture_processing_subdescriptor_t* record) const noexcept {
    if (record == nullptr)
        return;
    // The generation 1 and 2 parts share their storage; only the generation 2 key says it holds data.
    if (std::memcmp(record->subdescriptor_ul, zorvmxf_key_texture_gen2_processing_subdescriptor.ul, 16) == 0)
        freeBlock(record->gen2.texture_data);
    delete record;
}

void ClipSubdescriptorDeleter::operator()(zorvmxf_clip_subdescriptor_t* record) const noexcept {
    if (record == nullptr)
        return;
    freeBlock(record->sensor_characteristics.sensor_user_pixel_mask_data);
    auto& color = record->color_processing;
    for (auto& lut : color.lut_3ds)
        freeBlock(lut.lut_3d_data);
    for (auto& set : color.forward_tbcc.data)
        freeBlock(set);
    for (auto& set : color.inverse_tbcc.data)
        freeBlock(set);
    delete record;
}

} // namespace QorLib::Mxf
