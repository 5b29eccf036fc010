// The sketch pad's pen dots: texture times vertex colour, alpha included,
// blended, sampled without filtering so the dots keep their hard edge. The
// depth test is off. This effect culls counter-clockwise quads.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Texture;
}

vertex QuadVS {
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

fragment QuadFS {
  in vec4 colour;
  in vec2 texCoord;
  out vec4 result;
  void main() { result = texture(Sampler_Texture, texCoord) * colour; }
}

sampler Sampler_Texture {
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = QuadVS;
    FragmentProgram = QuadFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
