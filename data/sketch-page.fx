// The sketch pad's page: the printable page with the player's drawing over
// it (the drawing's black ink darkens the page; its white leaves it).
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Drawing;
  uniform sampler2D Sampler_Page;
}

vertex PageVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
  }
}

fragment PageFS {
  in vec2 texCoord;
  out vec4 result;
  void main() {
    vec3 page = texture(Sampler_Page, texCoord).rgb;
    vec3 drawing = texture(Sampler_Drawing, texCoord).rgb;
    result = vec4(page * drawing, 1.0);
  }
}

sampler Sampler_Drawing {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_Page {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = PageVS;
    FragmentProgram = PageFS;
  }
}
