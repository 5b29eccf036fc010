// Text: glyph texture times vertex colour, blended by alpha, so a glyph whose
// vertex colour is 0 is invisible. FontParams is (glyph texture width, height,
// sharpening, 0); the sharpening steepens the glyph edges (0 leaves them as
// drawn). The depth test is off so text shows over any scene. Glyph quads are
// culled like meshes: wind them clockwise.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 FontParams;
  uniform sampler2D Sampler_Glyphs;
}

vertex TextVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColor;
  layout(location = 3) in vec2 inTexCoord;
  out vec4 colour;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    colour = inColor;
    texCoord = inTexCoord;
  }
}

fragment TextFS {
  in vec4 colour;
  in vec2 texCoord;
  out vec4 result;
  void main() {
    vec4 glyph = texture(Sampler_Glyphs, texCoord);
    float alpha = clamp((glyph.a - 0.5) * (1.0 + FontParams.z) + 0.5, 0.0, 1.0);
    result = vec4(glyph.rgb * colour.rgb, alpha * colour.a);
  }
}

sampler Sampler_Glyphs {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = TextVS;
    FragmentProgram = TextFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
