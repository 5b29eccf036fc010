// The page's picture beside the text: the texture times DisplayTint.rgb;
// DisplayTint.w is 1 while the page has a picture and 0 when it has none, and
// then nothing is drawn.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Picture;
  uniform vec4 DisplayTint;
}

vertex DisplayVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
  }
}

fragment DisplayFS {
  in vec2 texCoord;
  out vec4 result;
  void main() {
    if (DisplayTint.w < 0.5) discard;
    // A thin frame around the picture, in the panel's light blue.
    vec2 edge = min(texCoord, 1.0 - texCoord);
    if (min(edge.x, edge.y) < 0.04) {
      result = vec4(0.56, 0.64, 0.81, 1.0);
      return;
    }
    result = vec4(texture(Sampler_Picture, texCoord).rgb * DisplayTint.rgb, 1.0);
  }
}

sampler Sampler_Picture {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = DisplayVS;
    FragmentProgram = DisplayFS;
  }
}
