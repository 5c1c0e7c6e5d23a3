/*
 * Builds GPU meshes, textures, samplers and shader programs on first request and hands the cached
 * ones back afterwards. A hit on a mesh, texture or program stamps the entry with frameIndex_, and
 * the periodic eviction drops entries whose stamp has grown too old; samplers carry no stamp and
 * stay. Mesh data passes from a geometry through one interleaved float array into buffers, while
 * programs are found by a key built in a shared member string. Builds change GL bindings, so
 * callers cannot count on earlier ones.
 */
#include "Platform/Render/GpuCache.h"

#include <algorithm>

#include "Platform/Render/Gl/ProgramLinker.h"
#include "Platform/Render/MipChain.h"

namespace platform {

// Expects the interleaved layout that meshVertices() writes: position, normal, texture coordinate,
// colour.
void uploadMesh(GpuMesh& mesh, const std::vector<float>& vertices,
                const std::vector<std::uint32_t>& indices) {
    mesh.vao = gl::VertexArray::make();
    // Bound before the index buffer, because the element buffer binding is recorded in the current
    // vertex array.
    glBindVertexArray(mesh.vao.id());
    mesh.vbo = gl::Buffer::make();
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    mesh.ibo = gl::Buffer::make();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = kFloatsPerVertex * sizeof(float);
    // Component counts of attributes 0 to 3; they must add up to kFloatsPerVertex. The byte
    // offsets come out as 0, 12, 24 and 32.
    const GLint sizes[4] = {3, 3, 2, 4};
    std::uintptr_t offset = 0;
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += static_cast<std::uintptr_t>(sizes[a]) * sizeof(float);
    }
    // Unbound so that a later element buffer binding cannot replace the one recorded here.
    glBindVertexArray(0);
    mesh.indexCount = static_cast<GLsizei>(indices.size());
}

// Flattens a geometry into vertex floats and triangle indices; empty indices in the result mean
// there is nothing to draw.
MeshVertices meshVertices(const Geometry& geometry) {
    MeshVertices out;
    // Lives outside the branch because data may point to it until the function returns.
    MeshData built;
    const MeshData* data = &geometry.mesh();
    if (geometry.kind() != GeometryKind::mesh) {
        built = geometry.triangles();
        data = &built;
    }
    if (data->positions.empty() || data->indices.empty()) return out;
    // Colours count only with exactly one per position; otherwise the vertices are white and
    // hasColors is false.
    out.hasColors = data->colors.size() == data->positions.size();
    const std::size_t n = data->positions.size();
    out.indices.reserve(data->indices.size());
    for (std::uint32_t index : data->indices) {
        if (index < n) out.indices.push_back(index);
    }
    // Cuts an incomplete last triangle: 8 indices become 8 / 3 * 3 = 6.
    out.indices.resize(out.indices.size() / 3 * 3);
    if (out.indices.empty()) return out;
    out.vertices.reserve(n * kFloatsPerVertex);
    for (std::size_t i = 0; i < n; ++i) {
        const Float3 p = data->positions[i];
        // A vertex beyond the end of the normals points up +Y, and one beyond the uvs gets the
        // default coordinate.
        const Float3 nm = i < data->normals.size() ? data->normals[i] : Float3{0, 1, 0};
        const Float2 uv = i < data->uvs.size() ? data->uvs[i] : Float2{};
        const Color c = out.hasColors ? data->colors[i] : Color::white();
        out.vertices.insert(out.vertices.end(),
                            {p.x, p.y, p.z, nm.x, nm.y, nm.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
        out.bounds.add(p);
    }
    return out;
}

// The returned pointer refers to the cache's own entry, so it must not be kept past an eviction or
// a version change of the geometry.
GpuMesh* GpuCache::mesh(const RenderItem& item) {
    const Geometry* geometry = item.geometry.get();
    if (!geometry) return nullptr;
    auto it = meshes_.find(geometry);
    // The address alone does not identify a geometry, as a freed one's address can be reused; the
    // owner check catches that.
    if (it != meshes_.end() && it->second.version == geometry->version() &&
        sameOwner(it->second.owner, item.geometry)) {
        it->second.lastUsed = frameIndex_;
        return it->second.vao ? &it->second : nullptr;
    }
    // Starting from a fresh entry matters when the new version is empty: a vao left from the old
    // one would make later hits return the outdated mesh.
    if (it != meshes_.end()) meshes_.erase(it);
    GpuMesh& mesh = meshes_[geometry];
    mesh.owner = item.geometry;
    mesh.version = geometry->version();
    mesh.lastUsed = frameIndex_;
    // An empty or damaged mesh stays cached as "nothing to draw" until its version changes.
    const MeshVertices data = meshVertices(*geometry);
    if (data.indices.empty()) return nullptr;
    mesh.hasColors = data.hasColors;
    mesh.bounds = data.bounds;
    uploadMesh(mesh, data.vertices, data.indices);
    ++counts_.meshesBuilt;
    return &mesh;
}

// The image must not be null. Entries go by image identity with no version check, so changed
// pixels need a new Image. A miss leaves the texture bound on the active unit.
GLuint GpuCache::texture(const std::shared_ptr<const Image>& image) {
    GpuTexture& texture = textures_[image.get()];
    texture.lastUsed = frameIndex_;
    if (texture.texture && sameOwner(texture.owner, image)) return texture.texture.id();
    if (!texture.texture) texture.texture = gl::Texture::make();
    texture.owner = image;
    glBindTexture(GL_TEXTURE_2D, texture.texture.id());
    // Rows are tightly packed; with an alignment of 8, a 3 pixel row of 12 bytes would be read as
    // 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = image->format == PixelFormat::bgra8 ? GL_BGRA : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, format, GL_UNSIGNED_BYTE,
                 image->pixels.data());
    if (mipChain::isExact(image->width, image->height)) {
        // Levels from the CPU: the driver's mipmap blit may compile a shader on every start.
        int w = image->width, h = image->height;
        std::vector<std::uint8_t> level = mipChain::halve(image->pixels, w, h);
        // The chain must reach 1 x 1, since the samplers' minifying filters use mip levels and an
        // incomplete texture does not sample properly. An 8 x 4 image on this path gets 4 x 2, 2 x
        // 1 and 1 x 1 as levels 1 to 3.
        for (GLint index = 1; w > 1 || h > 1; ++index) {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, level.data());
            if (w > 1 || h > 1) level = mipChain::halve(level, w, h);
        }
    } else {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    ++counts_.texturesBuilt;
    return texture.texture.id();
}

GLuint GpuCache::sampler(const MaterialProperty& p, bool interpolate) {
    const auto code = [](WrapMode w) {
        return w == WrapMode::repeat   ? GL_REPEAT
               : w == WrapMode::mirror ? GL_MIRRORED_REPEAT
                                       : GL_CLAMP_TO_EDGE;
    };
    // Packs both wrap modes and the filter into one integer: wrapS 1, wrapT 2 with interpolation
    // gives 8 + 4 + 1 = 13. Keys stay distinct while wrapT is at most 3.
    const int key = static_cast<int>(p.wrapS) * 8 + static_cast<int>(p.wrapT) * 2 + (interpolate ? 1 : 0);
    gl::Sampler& made = samplers_[key];
    if (!made) {
        made = gl::Sampler::make();
        const GLuint sampler = made.id();
        // Bilinear within the nearest mip level: half the texel reads of trilinear, hardly visible.
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            interpolate ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, interpolate ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, code(p.wrapS));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, code(p.wrapT));
    }
    return made.id();
}

// The head has a fixed 12 bytes, so the modifier text after it cannot be confused with the
// numbers. The explicit length keeps zero bytes in the key.
void GpuCache::makeProgramKey(std::uint32_t features, LightCounts lights, const std::string& modifier) {
    const std::uint32_t head[3] = {features, static_cast<std::uint32_t>(lights.directional),
                                   static_cast<std::uint32_t>(lights.omni)};
    programKey_.assign(reinterpret_cast<const char*>(head), sizeof head);
    programKey_ += modifier;
}

// Null means that even the variant without a modifier failed; that result is not cached, so the
// next call compiles again.
GpuProgram* GpuCache::program(std::uint32_t features, LightCounts lights, const std::string& modifier) {
    makeProgramKey(features, lights, modifier);
    auto it = programs_.find(programKey_);
    if (it != programs_.end()) {
        it->second.lastUsed = frameIndex_;
        return &it->second;
    }
    auto linked = gl::linkProgram(mainVertexShader(), mainFragmentShader(features, lights, modifier));
    if (!linked && !modifier.empty()) {
        // A modifier that does not compile is dropped, as the material still has to draw.
        shaderError_ = linked.error().message;
        // The empty modifier keeps this recursion one level deep.
        GpuProgram* plain = program(features, lights, std::string{});
        if (!plain) return nullptr;
        // The nested call left the plain key in programKey_. Storing under the modifier's own key
        // spares compiling the failing source again while the entry lives.
        makeProgramKey(features, lights, modifier);
        GpuProgram alias = *plain;  // shares the plain entry's program
        return &(programs_[programKey_] = alias);
    }
    if (!linked) {
        shaderError_ = linked.error().message;
        return nullptr;
    }
    ++counts_.programsBuilt;
    GpuProgram p;
    // Read before the move below, which leaves the linked handle at 0.
    const GLuint id = linked->id();
    p.program = std::make_shared<const gl::Program>(std::move(*linked));
    p.id = id;
    p.lastUsed = frameIndex_;
    const auto loc = [id](const char* name) { return glGetUniformLocation(id, name); };
    // A name the linked program does not use yields -1, which GL ignores when a uniform is set.
    p.model = loc("scn_node.modelTransform");
    p.normal = loc("scn_node.normalTransform");
    p.modelView = loc("scn_node.modelViewTransform");
    p.mvp = loc("scn_node.modelViewProjectionTransform");
    p.time = loc("scn_frame.time");
    p.uTime = loc("u_time");
    p.diffuse = loc("u_diffuse");
    p.multiply = loc("u_multiply");
    p.emission = loc("u_emission");
    p.roughness = loc("u_roughness");
    p.metalness = loc("u_metalness");
    p.normalIntensity = loc("u_normalIntensity");
    p.diffuseUV = loc("u_diffuseUV");
    p.multiplyUV = loc("u_multiplyUV");
    p.roughnessUV = loc("u_roughnessUV");
    p.metalnessUV = loc("u_metalnessUV");
    p.normalUV = loc("u_normalUV");
    p.emissionUV = loc("u_emissionUV");
    p.cameraPosition = loc("u_cameraPosition");
    p.ambient = loc("u_ambient");
    p.directionalToLight = loc("u_directionalToLight");
    p.directionalRadiance = loc("u_directionalRadiance");
    p.omniPosition = loc("u_omniPosition");
    p.omniRadiance = loc("u_omniRadiance");
    p.omniAttenuation = loc("u_omniAttenuation");
    p.shadowMatrix = loc("u_shadowMatrix");
    p.shadowRadius = loc("u_shadowRadius");
    p.shadowNormalOffset = loc("u_shadowNormalOffset");
    // glUniform1i acts on the current program. Sampler units persist in the program, so setting
    // them once at build is enough; a cache hit does not make its program current.
    glUseProgram(id);
    const char* samplerNames[] = {"u_diffuseMap",   "u_multiplyMap", "u_roughnessMap",
                                  "u_metalnessMap", "u_normalMap",   "u_emissionMap"};
    // The position in samplerNames is the texture unit, so u_normalMap reads unit 4; reordering
    // the list changes where textures must be bound.
    for (int unit = 0; unit < 6; ++unit) {
        const GLint l = loc(samplerNames[unit]);
        if (l >= 0) glUniform1i(l, unit);
    }
    if (const GLint l = loc("u_shadowMap"); l >= 0) glUniform1i(l, kShadowMapUnit);
    return &(programs_[programKey_] = p);
}

// Call it with frameIndex_ advancing, as it sweeps only when the index is a multiple of 60.
void GpuCache::evictUnused() {
    if (frameIndex_ % 60 != 0) return;
    const auto evict = [this](auto& cache) {
        std::erase_if(cache, [this](const auto& entry) {
            // An age equal to the limit survives. With a limit of 240, an entry last used in frame
            // 5 has age 235 at frame 240 and goes at frame 300.
            return frameIndex_ - entry.second.lastUsed > kEvictAfterFrames;
        });
    };
    evict(meshes_);
    evict(textures_);
    // An alias and its plain entry share one program through a shared_ptr, so dropping either
    // leaves the other usable.
    evict(programs_);
}

}  // namespace platform
